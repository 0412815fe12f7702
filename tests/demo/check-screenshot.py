#!/usr/bin/python3
"""check-screenshot.py PNG R G B [--colour-only]: the screenshot shows a scene (many colours, no
colour covering nearly all of it) and holds at least a sprite's worth of pixels of exactly
R,G,B. With --colour-only, only the colour is looked for."""
import sys
from collections import Counter

from PIL import Image

path, colour = sys.argv[1], tuple(int(v) for v in sys.argv[2:5])
image = Image.open(path).convert('RGB')
counts = Counter(image.getdata())
total = image.width * image.height
common, common_count = counts.most_common(1)[0]
problems = []
scene = '--colour-only' not in sys.argv
if scene and len(counts) < 50:
    problems.append(f'only {len(counts)} colours')
if scene and common_count > 0.95 * total:
    problems.append(f'{common} covers {100 * common_count // total}% of the screen')
if counts[colour] < 100:
    problems.append(f'{counts[colour]} pixels of the colour {colour}')
print(f'{len(counts)} colours; most common {common} on {100 * common_count // total}%; '
      f'{counts[colour]} pixels of {colour}')
if problems:
    print('not the scene: ' + '; '.join(problems))
    sys.exit(1)
