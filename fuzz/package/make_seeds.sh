#!/usr/bin/env bash
# Makes the seeds of the package fuzz target: make_seeds.sh <corpus folder>
# Small zip packages as an export writes them (outdb.dat and photo folders,
# JPEGs stored), one deflated, and one with a member the merge passes over.
set -euo pipefail
corpus=$(realpath -m "$1")
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p pic/A01 paizhao/K11 cardpic other
printf 'database bytes %.0s' $(seq 1 40) > outdb.dat
printf '\xff\xd8\xff\xe0 jpeg %.0s' $(seq 1 30) > pic/A01/0101001.jpg
cp pic/A01/0101001.jpg paizhao/K11/0101001_1.jpg
cp pic/A01/0101001.jpg cardpic/320102200703150224.jpg
echo note > other/readme.txt
zip -q -r -n .jpg "$corpus/package.zip" outdb.dat pic paizhao cardpic
zip -q -r -9 "$corpus/deflated.zip" outdb.dat pic
zip -q -r "$corpus/with_other_member.zip" outdb.dat other
