#!/usr/bin/env python3
"""Writes an 8 x 8 grey PNG whose colour profile (an iCCP chunk of zeros) inflates to the given
number of bytes: profile_png.py OUT BYTES. A profile of 1 GiB packs into about 1 MB."""
import struct
import sys
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    out, size = sys.argv[1], int(sys.argv[2])
    packer = zlib.compressobj(9)
    zeros = bytes(1 << 20)
    parts = []
    left = size
    while left > 0:
        parts.append(packer.compress(zeros[:min(left, len(zeros))]))
        left -= min(left, len(zeros))
    parts.append(packer.flush())
    pixels = b"".join(b"\0" + bytes([0x80] * 8) for _ in range(8))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 0, 0, 0, 0))
           + chunk(b"iCCP", b"icc\0\0" + b"".join(parts)) + chunk(b"IDAT", zlib.compress(pixels)) + chunk(b"IEND", b""))
    open(out, "wb").write(png)


main()
