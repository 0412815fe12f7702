#!/usr/bin/python3
"""Makes the demo game's images and sounds (examples/demo/assets) from nothing but code.

Images with PIL (python3-pil), sounds as WAV with the standard library, the Ogg Vorbis files
through sox (sox, libsox-fmt-base). Everything is seeded, so a run gives the same pictures and
the same sound. The results are small and kept in the tree; run this again after changing it:

    scripts/make-demo-assets.py [OUT_DIR]
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

from PIL import Image, ImageDraw, ImageFilter

RATE = 44100
# The ship's body colour: the test of the demo looks for it in a screenshot.
SHIP = (255, 190, 0)


def player(path):
    img = Image.new('RGBA', (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    # Nose to the right (+x), so the sprite faces along the ship's heading.
    hull = [(30, 16), (6, 3), (11, 16), (6, 29)]
    d.polygon(hull, fill=SHIP + (255,), outline=(120, 60, 0, 255))
    d.polygon([(24, 16), (15, 12), (15, 20)], fill=(40, 200, 255, 255))
    d.rectangle([3, 13, 7, 19], fill=(255, 90, 30, 255))
    img.save(path)


def gem(path):
    img = Image.new('RGBA', (16, 16), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.polygon([(8, 0), (15, 8), (8, 15), (0, 8)], fill=(60, 255, 160, 255))
    d.polygon([(8, 2), (12, 8), (8, 8), (4, 8)], fill=(200, 255, 230, 255))
    d.polygon([(8, 13), (12, 8), (8, 8)], fill=(20, 150, 90, 255))
    img.save(path)


def stars(path, rng):
    size = 256
    img = Image.new('RGB', (size, size))
    px = img.load()
    for y in range(size):
        for x in range(size):
            v = rng.randint(0, 12)
            px[x, y] = (v // 2, v // 2, 18 + v)
    d = ImageDraw.Draw(img)
    for _ in range(160):
        x, y = rng.randrange(size), rng.randrange(size)
        b = rng.randint(120, 255)
        d.point((x, y), fill=(b, b, min(255, b + 30)))
    for _ in range(12):
        x, y = rng.randrange(2, size - 2), rng.randrange(2, size - 2)
        d.ellipse([x - 1, y - 1, x + 1, y + 1], fill=(255, 255, 230))
    img.save(path, quality=88)


def planet(path, rng):
    w, h = 128, 64
    img = Image.new('RGB', (w, h))
    px = img.load()
    phase = [rng.uniform(0, 6.28) for _ in range(3)]
    for y in range(h):
        for x in range(w):
            band = math.sin(y * 0.35 + math.sin(x * 0.1 + phase[0]) * 0.8)
            swirl = math.sin(x * 0.049 * 2 + y * 0.2 + phase[1])
            r = 70 + 40 * band + 10 * swirl
            g = 50 + 30 * swirl
            b = 130 + 50 * band
            px[x, y] = (int(r), int(g), int(b))
    img.save(path)


def rock(path, rng):
    size = 64
    img = Image.new('RGB', (size, size))
    px = img.load()
    for y in range(size):
        for x in range(size):
            v = rng.randint(-18, 18)
            px[x, y] = (110 + v, 92 + v, 80 + v)
    img = img.filter(ImageFilter.SMOOTH_MORE)
    d = ImageDraw.Draw(img)
    for _ in range(9):
        x, y, r = rng.randrange(size), rng.randrange(size), rng.randint(3, 8)
        d.ellipse([x - r, y - r, x + r, y + r], outline=(60, 50, 45), fill=(95, 80, 70))
    img.save(path)  # Truevision TGA, uncompressed


def envelope(i, n, attack=0.01):
    a = int(RATE * attack)
    return min(1.0, i / a if a else 1.0) * (1.0 - i / n) ** 1.5


def write_wav(path, frames, channels, bits):
    """frames: list of tuples of floats in [-1, 1], one value a channel."""
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(RATE)
        if bits == 16:
            data = b''.join(struct.pack('<' + 'h' * channels, *(int(max(-1, min(1, v)) * 32000) for v in f))
                            for f in frames)
        else:
            data = bytes(int(128 + max(-1, min(1, v)) * 120) for f in frames for v in f)
        w.writeframes(data)


def pickup(path):
    n = int(RATE * 0.18)
    frames = []
    for i in range(n):
        t = i / RATE
        f = 880 if t < 0.06 else (1320 if t < 0.12 else 1760)
        frames.append((0.7 * envelope(i, n, 0.003) * math.sin(2 * math.pi * f * t),))
    write_wav(path, frames, 1, 16)


def bump(path, rng):
    n = int(RATE * 0.25)
    frames = []
    for i in range(n):
        t = i / RATE
        thud = math.sin(2 * math.pi * (90 - 140 * t) * t)
        frames.append((envelope(i, n, 0.002) * (0.7 * thud + 0.35 * rng.uniform(-1, 1)),))
    write_wav(path, frames, 1, 8)


def note(freq, t):
    # A soft square-ish voice: a few odd harmonics.
    return sum(math.sin(2 * math.pi * freq * k * t) / k for k in (1, 3, 5)) * 0.6


def music(path):
    bpm = 120
    beat = 60 / bpm
    melody = [0, 3, 7, 10, 12, 10, 7, 3, 0, 5, 8, 12, 15, 12, 8, 5]
    bass = [0, 0, 5, 5, 3, 3, 7, 7]
    total = len(melody) * beat / 2 * 2  # two passes of eighth notes: 8 seconds
    n = int(RATE * total)
    frames = []
    for i in range(n):
        t = i / RATE
        step = int(t / (beat / 2))
        within = (t % (beat / 2)) / (beat / 2)
        m = 220 * 2 ** (melody[step % len(melody)] / 12)
        b = 55 * 2 ** (bass[int(t / beat) % len(bass)] / 12)
        lead = note(m, t) * (1 - within) ** 2 * 0.35
        low = math.sin(2 * math.pi * b * t) * 0.4
        tick = (1 - within) ** 12 * 0.15 * math.sin(2 * math.pi * 3000 * t)
        frames.append((lead * 0.8 + low + tick, lead * 0.4 + low + tick * 0.5))
    to_ogg(path, frames)


def game_over(path):
    n = int(RATE * 1.4)
    frames = []
    for i in range(n):
        t = i / RATE
        f = [392, 311, 261, 196][min(3, int(t / 0.3))]
        v = note(f, t) * envelope(i, n, 0.01) * 0.5
        frames.append((v, v * 0.7))
    to_ogg(path, frames)


def to_ogg(path, frames):
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, 'source.wav')
        write_wav(source, frames, 2, 16)
        subprocess.run(['sox', source, '-C', '3', path], check=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'examples', 'demo', 'assets')
    os.makedirs(out, exist_ok=True)
    rng = random.Random(2024)
    player(os.path.join(out, 'player.png'))
    gem(os.path.join(out, 'gem.png'))
    stars(os.path.join(out, 'stars.jpg'), rng)
    planet(os.path.join(out, 'planet.png'), rng)
    rock(os.path.join(out, 'rock.tga'), rng)
    pickup(os.path.join(out, 'pickup.wav'))
    bump(os.path.join(out, 'bump.wav'), rng)
    music(os.path.join(out, 'music.ogg'))
    game_over(os.path.join(out, 'gameover.ogg'))


if __name__ == '__main__':
    main()
