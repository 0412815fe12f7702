#!/usr/bin/python3
"""compare.py EXPECTED ACTUAL [--tolerance N] [--allow PERCENT] [--diff FILE]

Compares a run's screenshot (PNG) or audio (WAV) with the expected one and says how they
differ. Exit status 0 when they match within the limits, 1 when not, 2 on a usage error.

Pictures: a pixel differs when one of its channels is off by more than --tolerance (default
0); the pictures match when at most --allow percent of the pixels differ (default 0).
--diff writes an image of the differences: matching pixels dimmed to a quarter, differing
ones bright red.
Audio: samples (16-bit) differ when off by more than --tolerance; --allow as for pixels.
The first differing frame is reported with its time."""
import argparse
import array
import sys
import wave

from PIL import Image


def compare_pictures(args):
    expected = Image.open(args.expected).convert('RGB')
    actual = Image.open(args.actual).convert('RGB')
    if expected.size != actual.size:
        print(f'sizes differ: expected {expected.width}x{expected.height}, got {actual.width}x{actual.height}')
        return 1
    e, a = expected.tobytes(), actual.tobytes()
    total = expected.width * expected.height
    differing, worst, first = 0, 0, None
    marks = bytearray(len(e)) if args.diff else None
    for i in range(0, len(e), 3):
        d = max(abs(e[i] - a[i]), abs(e[i + 1] - a[i + 1]), abs(e[i + 2] - a[i + 2]))
        worst = max(worst, d)
        bad = d > args.tolerance
        if bad:
            differing += 1
            if first is None:
                first = (i // 3 % expected.width, i // 3 // expected.width)
        if marks is not None:
            marks[i:i + 3] = b'\xff\x00\x00' if bad else bytes(v // 4 for v in a[i:i + 3])
    if marks is not None:
        Image.frombytes('RGB', expected.size, bytes(marks)).save(args.diff)
    return report(differing, total, 'pixels', worst, first and f'first at x={first[0]} y={first[1]}', args)


def read_wav(path):
    with wave.open(path, 'rb') as w:
        if w.getsampwidth() != 2:
            raise SystemExit(f'{path}: not 16-bit')
        return w.getnchannels(), w.getframerate(), array.array('h', w.readframes(w.getnframes()))


def compare_sounds(args):
    ce, re, e = read_wav(args.expected)
    ca, ra, a = read_wav(args.actual)
    if (ce, re) != (ca, ra):
        print(f'formats differ: expected {ce} channels at {re} Hz, got {ca} at {ra}')
        return 1
    if len(e) != len(a):
        print(f'lengths differ: expected {len(e) // ce} frames, got {len(a) // ca}')
    n = min(len(e), len(a))
    differing, worst, first = abs(len(e) - len(a)), 0, None
    for i in range(n):
        d = abs(e[i] - a[i])
        if d > worst:
            worst = d
        if d > args.tolerance:
            differing += 1
            if first is None:
                first = i // ce
    where = first is not None and f'first at frame {first} ({first / re:.3f} s)'
    return report(differing, max(len(e), len(a)), 'samples', worst, where, args)


def report(differing, total, what, worst, where, args):
    share = 100.0 * differing / total if total else 0.0
    line = f'{differing} of {total} {what} differ ({share:.3f}%), largest difference {worst}'
    print(line + (f', {where}' if where else ''))
    return 0 if share <= args.allow else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[1])
    parser.add_argument('expected')
    parser.add_argument('actual')
    parser.add_argument('--tolerance', type=int, default=0)
    parser.add_argument('--allow', type=float, default=0.0, metavar='PERCENT')
    parser.add_argument('--diff', metavar='FILE')
    args = parser.parse_args()
    if args.expected.lower().endswith('.wav'):
        return compare_sounds(args)
    return compare_pictures(args)


if __name__ == '__main__':
    sys.exit(main())
