#!/usr/bin/env bash
# Makes the seeds of the dBase fuzz target: make_seeds.sh <corpus folder>
# (the import's test tables, GBK text, a deleted record, blank numbers).
set -euo pipefail
corpus=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$corpus"
cp "$here/../../tests/data/import/student.dbf" "$here/../../tests/data/import/student_noopt.dbf" "$corpus/"
