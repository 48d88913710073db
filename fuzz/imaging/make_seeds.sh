#!/usr/bin/env bash
# Makes small seed corpora for the image-library fuzz targets:
#   make_seeds.sh <bmp-corpus-folder> <jpeg-corpus-folder>
# BMPs of every accepted depth and layout come from Python; JPEGs from cjpeg
# (baseline, progressive, grayscale, restart markers, arithmetic coding).
set -euo pipefail
bmp_dir=$1
jpeg_dir=$2
mkdir -p "$bmp_dir" "$jpeg_dir"
python3 - "$bmp_dir" <<'PY'
import struct, sys, os
out = sys.argv[1]
def bmp(name, w, h, bits, compression=0, masks=(), colours=None, clr_used=0):
    row = ((bits * w + 31) // 32) * 4
    pixels = bytes((i * 37 + 11) & 255 for i in range(row * abs(h)))
    table = b''.join(struct.pack('<I', c) for c in (colours or []))
    extra = b''.join(struct.pack('<I', m) for m in masks)
    header = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, compression, len(pixels), 0, 0, clr_used, 0)
    off = 14 + len(header) + len(extra) + len(table)
    data = b'BM' + struct.pack('<IHHI', off + len(pixels), 0, 0, off) + header + extra + table + pixels
    open(os.path.join(out, name), 'wb').write(data)
grey = lambda n: [(i * 255 // max(n - 1, 1)) * 0x010101 for i in range(n)]
bmp('bits1.bmp', 13, 5, 1, colours=grey(2))
bmp('bits4.bmp', 7, 6, 4, colours=grey(16))
bmp('bits8.bmp', 9, 4, 8, colours=grey(256))
bmp('bits8few.bmp', 9, 4, 8, colours=grey(5), clr_used=5)
bmp('bits16.bmp', 5, 5, 16)
bmp('bits16fields.bmp', 5, 5, 16, 3, (0xF800, 0x07E0, 0x001F))
bmp('bits24.bmp', 11, 3, 24)
bmp('bits24topdown.bmp', 11, -3, 24)
bmp('bits32.bmp', 6, 2, 32)
bmp('bits32fields.bmp', 6, 2, 32, 3, (0xFF, 0xFF00, 0xFF0000))
PY
picture="$bmp_dir/bits24.bmp"
cjpeg -quality 85 -baseline -outfile "$jpeg_dir/baseline.jpg" "$picture"
cjpeg -progressive -outfile "$jpeg_dir/progressive.jpg" "$picture"
cjpeg -grayscale -outfile "$jpeg_dir/gray.jpg" "$picture"
cjpeg -restart 1 -outfile "$jpeg_dir/restart.jpg" "$picture"
cjpeg -arithmetic -outfile "$jpeg_dir/arithmetic.jpg" "$picture"
cjpeg -sample 1x1 -outfile "$jpeg_dir/444.jpg" "$bmp_dir/bits32.bmp"
