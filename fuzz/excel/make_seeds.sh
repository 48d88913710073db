#!/usr/bin/env bash
# Makes the seeds of the Excel fuzz targets:
#   make_seeds.sh <make_workbook program> <corpus folder> [rows]
# Into <corpus>/fuzz_excel_workbook and fuzz_excel_compound: the realistic
# candidate list (3,000 rows unless rows is given), the same with a
# DIMENSIONS record claiming a million rows, and the import's test workbooks;
# into fuzz_excel_globals: the bare workbook stream.
# The committed corpus holds 120-row lists; fuzz with the 3,000-row one.
set -euo pipefail
make_workbook=$1
corpus=$2
rows=${3:-3000}
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../../tests/data/import"
mkdir -p "$corpus/fuzz_excel_workbook" "$corpus/fuzz_excel_compound" "$corpus/fuzz_excel_globals"
"$make_workbook" "$corpus/fuzz_excel_workbook/list_$rows.xls" "$rows"
"$make_workbook" "$corpus/fuzz_excel_workbook/list_${rows}_claims_1000000.xls" "$rows" --claim 1000000
"$make_workbook" "$corpus/fuzz_excel_globals/list_$rows.stream" "$rows" --stream
for name in student student_shortname student_noname; do
  cp "$fixtures/$name.xls" "$corpus/fuzz_excel_workbook/"
done
cp "$corpus/fuzz_excel_workbook/list_$rows.xls" "$fixtures/student.xls" "$corpus/fuzz_excel_compound/"
