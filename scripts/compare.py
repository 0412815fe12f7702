#!/usr/bin/python3
"""compare.py EXPECTED ACTUAL [--tolerance N] [--allow PERCENT] [--diff FILE]

Compares a run's screenshot (a picture, such as a PNG) or audio (a WAV file) with the expected
one and says how they differ; each file's kind is taken from its contents. Exit status 0 when
they match within the limits, 1 when not, 2 when they can't be compared: a usage error, a
missing or unreadable file, a picture against a sound, a WAV file that is not 16-bit PCM or
claims 0 frames a second, a --diff file that can't be written or is one of the two.

Pictures: a pixel differs when one of its channels is off by more than --tolerance; the
pictures match when at most --allow percent of the pixels differ. --diff writes an image of
the differences: matching pixels dimmed to a quarter, differing ones bright red.
Audio: samples (16-bit) differ when off by more than --tolerance; --allow as for pixels.
The first differing frame is reported with its time."""
import argparse
import array
import io
import os
import sys
import wave

from PIL import Image

ME = 'compare'
CANT_COMPARE = 2


class CantCompare(Exception):
    """Two files that can't be compared: the message goes to stderr, the status is 2."""


def compare_pictures(args, expected_image, actual_image):
    expected, actual = expected_image.convert('RGB'), actual_image.convert('RGB')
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
        try:
            Image.frombytes('RGB', expected.size, bytes(marks)).save(args.diff)
        except (OSError, ValueError) as error:
            raise CantCompare(f"can't write the --diff picture '{args.diff}': {error}")
    return report(differing, total, 'pixels', worst, first and f'first at x={first[0]} y={first[1]}', args)


def compare_sounds(args, expected_sound, actual_sound):
    ce, re, e = expected_sound
    ca, ra, a = actual_sound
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


def load(path):
    """('sound', (channels, rate, samples)) or ('picture', image), by the file's contents. The
    file is read once, whole, so a pipe works too."""
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError as error:
        raise CantCompare(f"can't read '{path}': {error.strerror or error}")
    if data[:4] == b'RIFF' and data[8:12] == b'WAVE':
        try:
            with wave.open(io.BytesIO(data), 'rb') as w:
                if w.getsampwidth() != 2:
                    raise CantCompare(f"'{path}': a WAV file of {8 * w.getsampwidth()}-bit samples, not 16-bit")
                if w.getframerate() == 0:
                    # Its times can't be said, nor can it be played.
                    raise CantCompare(f"'{path}': a WAV file of 0 frames a second")
                samples = array.array('h', w.readframes(w.getnframes()))
                if sys.byteorder != 'little':
                    samples.byteswap()
                return 'sound', (w.getnchannels(), w.getframerate(), samples)
        except (wave.Error, EOFError) as error:
            raise CantCompare(f"'{path}': not a WAV file of 16-bit PCM ({str(error) or 'it ends early'})")
    try:
        image = Image.open(io.BytesIO(data))
    except (OSError, ValueError, SyntaxError, Image.DecompressionBombError):
        raise CantCompare(f"'{path}' is neither a picture nor a WAV file")
    try:
        image.load()
    except (OSError, ValueError, SyntaxError, Image.DecompressionBombError) as error:
        raise CantCompare(f"'{path}': a damaged picture ({error})")
    return 'picture', image


def same_file(a, b):
    """Whether two names are one file, however spelled (links, '.', '..')."""
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def non_negative_int(text):
    try:
        value = int(text)
    except ValueError:
        value = -1
    if value < 0:
        raise argparse.ArgumentTypeError(f"expected a whole number from 0, not '{text}'")
    return value


def percent(text):
    try:
        value = float(text)
    except ValueError:
        value = -1.0
    if not 0 <= value <= 100:
        raise argparse.ArgumentTypeError(f"expected a percentage from 0 to 100, not '{text}'")
    return value


def main():
    parser = argparse.ArgumentParser(prog='compare.py', description=__doc__.split('\n\n', 1)[1],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('expected', help='the expected picture or WAV file')
    parser.add_argument('actual', help="the run's picture or WAV file")
    parser.add_argument('--tolerance', type=non_negative_int, default=0, metavar='N',
                        help='largest difference of a channel (or sample) that still matches (default %(default)s)')
    parser.add_argument('--allow', type=percent, default=0.0, metavar='PERCENT',
                        help='share of pixels (or samples) that may differ (default %(default)s)')
    parser.add_argument('--diff', metavar='FILE',
                        help='for pictures: write a picture of the differences (default: none)')
    args = parser.parse_args()
    try:
        for name in (args.expected, args.actual):
            if args.diff and same_file(args.diff, name):
                raise CantCompare(f"--diff '{args.diff}' is '{name}': writing the differences would destroy it")
        expected_kind, expected = load(args.expected)
        actual_kind, actual = load(args.actual)
        if expected_kind != actual_kind:
            raise CantCompare(f"'{args.expected}' is a {expected_kind} and '{args.actual}' a {actual_kind}: "
                              'compare a picture with a picture, a sound with a sound')
        if expected_kind == 'sound':
            return compare_sounds(args, expected, actual)
        return compare_pictures(args, expected, actual)
    except CantCompare as refusal:
        print(f'{ME}: {refusal}', file=sys.stderr)
        return CANT_COMPARE


if __name__ == '__main__':
    sys.exit(main())
