#!/usr/bin/env bash
# Makes the seeds of the package database fuzz target:
#   make_database_seeds.sh <make-database program> <corpus folder>
# package.dat: the package template with a site, a session, candidates, photo
# and verdict rows. student_index_damaged.dat: 300 candidates with two photos
# and two verdicts each, written as the export writes them (SQLCipher 3.4.1),
# then 16 bytes of the student key index changed: reading the candidates in
# key order crashed the merge inside SQLCipher's SQLite.
set -euo pipefail
make_database=$(realpath "$1")
corpus=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_database" --program-folder "$work/program" \
  --deployment-data "$here/tools/make-database/deployment-sample.json" >/dev/null
template="$work/program/data/outdb.dat"

cp "$template" "$corpus/package.dat"
sqlite3 "$corpus/package.dat" <<'SQL'
INSERT INTO unit VALUES('4401','第一考点','07');
INSERT INTO class(cls_no, cls_name, examunit_no) VALUES('0101','场次0101','4401');
INSERT INTO student(stu_no, stu_name, stu_pic, stu_picdir, cls_no) VALUES('010100001','张三','p1.jpg','A01','0101');
INSERT INTO student(stu_no, stu_name, stu_pic, cls_no) VALUES('010100002','李四','p2.jpg','0101');
INSERT INTO photo(stu_no, photo_time, photo_name) VALUES('010100001','2026-12-14 09:00:00','07-1.jpg');
INSERT INTO status(stu_no, stu_status, sta_modi_time) VALUES('010100001','4','2026-12-14 09:01:00');
SQL

damaged="$corpus/student_index_damaged.dat"
cp "$template" "$damaged"
{
  echo "INSERT INTO unit VALUES('4401','第一考点','07');"
  echo "INSERT INTO class(cls_no,cls_name,examunit_no) VALUES('0101','场次0101','4401');"
  echo "INSERT INTO class(cls_no,cls_name,examunit_no) VALUES('0102','场次0102','4401');"
  echo "BEGIN;"
  for i in $(seq 0 299); do
    no=$(printf '0101%05d' "$i")
    echo "INSERT INTO student(stu_no,stu_sno,stu_name,stu_sex,stu_id_no,stu_pic,stu_picdir,cls_no,examunit_no,stu_status,stu_seat) VALUES('$no','s$no','张三$i','男','$(printf '1101012000010%05d' "$i")','$no.jpg','A01','0101','4401',4,$i);"
    for k in 0 1; do
      echo "INSERT INTO photo(stu_no,photo_time,photo_name,clipX,clipY,stamp1,stamp2,Similarity) VALUES('$no','2026-12-14 09:00:00','07-$(printf '%05d' "$i")$k.jpg',720,240,'123456','98765432109876543',77);"
      echo "INSERT INTO status(stu_no,stu_status,stu_laststatus,users_no,user_name,sta_modi_time,stamp1,stamp2) VALUES('$no','4','1','u1','甲','2026-12-14 09:01:00','654321','1234567890');"
    done
  done
  echo "COMMIT;"
} | sqlcipher "$damaged"
printf '\xb1\x60\xa0\xe6\xce\xdb\xd8\x1d\x78\xa7\x96\xc4\x0c\x62\xf1\x4b' |
  dd of="$damaged" bs=1 seek=211326 conv=notrunc status=none
