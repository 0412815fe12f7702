#!/usr/bin/python3
"""Writes the glyph atlas both sides of the text row draw from (standard library only):

    bench/love/make-atlas.py OUT.png

One row of 94 glyphs, '!' to '~', 8 by 12 pixels each, in an image 1024 by 12: a separator column
(opaque magenta, also the top-left pixel) before each glyph and after the last, and separator
colour to the right edge. That is the layout LÖVE's image fonts read; the minlua side computes
the same glyph rectangles (glyph k at x = 1 + 9k). The glyphs' pixels are a seeded pattern, white
on transparent: what they look like does not change the cost of drawing them.
"""
import random
import struct
import sys
import zlib

GLYPHS, W, H, WIDTH = 94, 8, 12, 1024
SEPARATOR = (255, 0, 255, 255)


def pixels():
    rng = random.Random(11)
    rows = [[SEPARATOR] * WIDTH for _ in range(H)]
    for k in range(GLYPHS):
        x0 = 1 + k * (W + 1)
        for y in range(H):
            for x in range(W):
                on = 1 <= x <= 6 and 2 <= y <= 10 and rng.random() < 0.45
                rows[y][x0 + x] = (255, 255, 255, 255) if on else (0, 0, 0, 0)
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)
    raw = b''.join(b'\0' + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack('>IIBBBBB', WIDTH, H, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
            + chunk(b'IEND', b''))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make-atlas.py OUT.png')
    with open(sys.argv[1], 'wb') as out:
        out.write(png(pixels()))
