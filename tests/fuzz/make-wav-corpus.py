#!/usr/bin/env python3
"""Writes the seed corpus of the WAV reader's fuzz target: small files of every layout the
reader takes, and a few that it refuses. Kept in the tree; run this only to remake them."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'wav_corpus')
os.makedirs(here, exist_ok=True)


def wav(channels, bits, data, rate=44100, fmt_size=16, tag=1, data_size=None, extra=b''):
    fmt = struct.pack('<HHIIHH', tag, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    fmt += b'\0' * (fmt_size - 16) if fmt_size > 16 else b''
    size = len(data) if data_size is None else data_size
    body = b'WAVE' + b'fmt ' + struct.pack('<I', fmt_size) + fmt + extra + b'data' + struct.pack('<I', size) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


ramp16 = b''.join(struct.pack('<h', v) for v in range(-32768, 32767, 4099))
ramp8 = bytes(range(0, 256, 17))
files = {
    '16-stereo.wav': wav(2, 16, ramp16),
    '16-mono.wav': wav(1, 16, ramp16),
    '8-stereo.wav': wav(2, 8, ramp8),
    '8-mono.wav': wav(1, 8, ramp8),
    'empty-data.wav': wav(2, 16, b''),
    'odd-size.wav': wav(2, 16, ramp16[:7] + b'\0', data_size=7),
    'trailing-chunk.wav': wav(1, 16, ramp16) + b'LIST\4\0\0\0INFO',
    'truncated.wav': wav(2, 16, ramp16)[:-3],
    'list-before-data.wav': wav(2, 16, ramp16, extra=b'LIST\4\0\0\0INFO'),
    'fmt-18.wav': wav(2, 16, ramp16, fmt_size=18),
    '22050.wav': wav(2, 16, ramp16, rate=22050),
    'huge-claim.wav': wav(2, 16, ramp16, data_size=0xfffffff0),
}
for name, content in files.items():
    with open(os.path.join(here, name), 'wb') as f:
        f.write(content)
