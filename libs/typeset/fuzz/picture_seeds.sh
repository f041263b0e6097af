#!/usr/bin/env bash
# Seed inputs of the picture fuzz target, written into the corpus folder given as $1: small
# pictures of every kind the engine reads, sound ones and ones whose headers claim huge sizes.
set -euo pipefail
python3 - "$1" <<'PY'
import struct, sys, zlib

out = sys.argv[1]

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

def png(width, height, depth=8, colour=2, rows=None):
    body = zlib.compress(rows if rows is not None else b"\0")
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
            + chunk(b"IDAT", body) + chunk(b"IEND", b""))

def segment(marker, data):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(data) + 2) + data

def jpeg(width, height):
    table = b"\x01" + b"\0" * 15 + b"\0"
    frame = b"\x08" + struct.pack(">HH", height, width) + b"\x03" + b"".join(bytes([i, 0x11, 0]) for i in (1, 2, 3))
    return (b"\xff\xd8" + segment(0xDB, b"\0" + b"\x01" * 64) + segment(0xC0, frame) + segment(0xC4, b"\0" + table)
            + segment(0xC4, b"\x10" + table) + segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00")
            + b"\0" * 8 + b"\xff\xd9")

def gif(width, height):
    return (b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\0\0" + b"\xcc\xcc\xcc\0\0\0" + b","
            + b"\0\0\0\0" + struct.pack("<HH", width, height) + b"\0\x02\x02\x4c\x01\0;")

def webp(width, height):
    chunks = (b"VP8X" + b"\x0a\0\0\0" + b"\0\0\0\0" + struct.pack("<I", width - 1)[:3] + struct.pack("<I", height - 1)[:3]
              + b"VP8L" + b"\x05\0\0\0\x2f\0\0\0\0\0")
    return b"RIFF" + struct.pack("<I", len(chunks) + 4) + b"WEBP" + chunks

seeds = {
    "png-small": png(2, 2, rows=b"\0" + b"\x80" * 6 + b"\0" + b"\x80" * 6),
    "png-huge": png(100000, 100000),
    "png-deep": png(16384, 16384, 16, 6),
    "png-side": png(40001, 1, 8, 0),
    "png-palette": png(30000, 30000, 1, 3),
    "jpeg-huge": jpeg(65500, 65500),
    "jpeg-small": jpeg(8, 8),
    "gif-huge": gif(65535, 65535),
    "gif-small": gif(2, 2),
    "webp-huge": webp(20000, 20000),
    "webp-small": webp(2, 2),
}
for name, data in seeds.items():
    with open(f"{out}/{name}", "wb") as f:
        f.write(data)
PY
