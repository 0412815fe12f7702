#!/usr/bin/python3
"""check-capture.py RAW: the raw S16_LE stereo capture holds the pattern of init.lua exactly
once, sample for sample, starting with one of the mixer's 256-frame buffers, and silence
around it."""
import array
import sys

BUFFER = 256
expected = [((i * 37) % 20000 + 1, -((i * 53) % 15000 + 1)) for i in range(1, 1001)]
samples = array.array('h', open(sys.argv[1], 'rb').read())
frames = list(zip(samples[0::2], samples[1::2]))
sounding = [i for i, f in enumerate(frames) if f != (0, 0)]
if not sounding:
    sys.exit(f'{len(frames)} frames captured, all silent')
at = sounding[0]
print(f'{len(frames)} frames captured; the sound starts at frame {at}')
failed = False
if at % BUFFER:
    print(f'it does not start with a buffer of {BUFFER} frames')
    failed = True
got = frames[at:at + len(expected)]
diff = next((k for k in range(len(expected)) if k >= len(got) or got[k] != expected[k]), None)
if diff is not None:
    print(f'frame {diff + 1} of the pattern is {got[diff] if diff < len(got) else "missing"}, '
          f'expected {expected[diff]}')
    failed = True
if sounding[-1] >= at + len(expected):
    print(f'sound after the pattern, at frame {sounding[-1]}')
    failed = True
sys.exit(1 if failed else 0)
