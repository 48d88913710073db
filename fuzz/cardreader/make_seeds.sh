#!/usr/bin/env bash
# Makes small seed corpora for the reader fuzz targets:
#   make_seeds.sh <reply-corpus-folder> <record-corpus-folder>
# Replies: a whole base message, a short one, status-only replies, a wrong
# checksum, an out-of-range length. Records: base-message data of a card.
set -euo pipefail
reply_dir=$1
record_dir=$2
mkdir -p "$reply_dir" "$record_dir"
python3 - "$reply_dir" "$record_dir" <<'PY'
import os, sys
reply_dir, record_dir = sys.argv[1], sys.argv[2]
def field(text, width):
    return (text + ' ' * width)[:width].encode('utf-16-le')
def card(sex='2', nation='01', to='长期'):
    block = (field('张三', 15) + field(sex, 1) + field(nation, 2) + field('19800507', 8)
             + field('北京市 东城区景山前街4号', 35) + field('11010119800507002X', 18)
             + field('北京市公安局', 15) + field('20050102', 8) + field(to, 8) + field('', 18))
    assert len(block) == 256
    photo = bytes((i * 7 + 3) & 255 for i in range(1024))
    return b'\x01\x00\x04\x00' + block + photo
def reply(status, data, s1=0, s2=0, length=None):
    body = bytes([s1, s2, status]) + data
    n = len(body) + 1 if length is None else length
    frame = bytes([n >> 8, n & 255]) + body
    check = 0
    for b in frame:
        check ^= b
    return b'\xAA\xAA\xAA\x96\x69' + frame + bytes([check])
def put(folder, name, data):
    open(os.path.join(folder, name), 'wb').write(data)
put(reply_dir, 'card', reply(0x90, card()))
put(reply_dir, 'card_male_foreign', reply(0x90, card('1', '98', '20250102')))
put(reply_dir, 'short_base', reply(0x90, card()[:200]))
put(reply_dir, 'found', reply(0x9F, b'\0\0\0\0', 0x12, 0x34))
put(reply_dir, 'no_card', reply(0x80, b''))
bad = bytearray(reply(0x90, b'\1\2\3')); bad[-1] ^= 1
put(reply_dir, 'bad_checksum', bytes(bad))
put(reply_dir, 'length_3', reply(0x90, b'', length=3))
put(record_dir, 'card', card())
put(record_dir, 'card_odd', card('3', '97', '2025 0102'))
put(record_dir, 'text_only', card()[:260])
PY
