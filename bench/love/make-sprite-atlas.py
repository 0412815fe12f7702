#!/usr/bin/python3
"""Writes the sprite atlas both sides of the library's sprite row draw from (standard library only):

    bench/love/make-sprite-atlas.py OUT.png

Four 16 by 16 regions side by side in an image 64 by 16, white shapes on transparent (a disc, a
square, a diamond, a ring), so that each sprite's colour shows as it is.
"""
import struct
import sys
import zlib

SIZE, REGIONS = 16, 4


def inside(k, x, y):
    dx, dy = x - 7.5, y - 7.5
    d2 = dx * dx + dy * dy
    if k == 0:
        return d2 <= 49
    if k == 1:
        return 2 <= x <= 13 and 2 <= y <= 13
    if k == 2:
        return abs(dx) + abs(dy) <= 7.5
    return 16 <= d2 <= 56


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make-sprite-atlas.py OUT.png')
    rows = [[(255, 255, 255, 255) if inside(x // SIZE, x % SIZE, y) else (0, 0, 0, 0)
             for x in range(SIZE * REGIONS)] for y in range(SIZE)]
    with open(sys.argv[1], 'wb') as out:
        out.write(png(SIZE * REGIONS, SIZE, rows))
