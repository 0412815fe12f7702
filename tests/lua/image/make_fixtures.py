#!/usr/bin/python3
"""Writes the image fixtures of the stb_image tests into OUTDIR.

Each image is made here from seeded pseudo-random pixels, written by Pillow or ImageMagick,
then decoded again by Pillow: that independent decoding, in each requested component count,
is what stb_image must reproduce. OUTDIR/manifest.lua lists the images:

    { file = 'rgb.png', width = 7, height = 5, components = 3, tolerance = 0,
      expected = { [0] = 'rgb.png.0', ... [4] = 'rgb.png.4' } }

components is the count the file stores; expected[n] holds the raw bytes for a request of n
components (0: the file's own). tolerance is the largest difference allowed per byte: 0 for
lossless formats, more for JPEG, whose decoders may round differently.

The folder also holds densest.png and densest_bilevel.png, black images of 4096 x 4096 grey and
2048 x 2048 at 1 bit a pixel compressed as far as zlib goes (about 1028 bytes of rows a byte):
the densest PNGs there are, which must still load.

    make_fixtures.py OUTDIR            all fixtures
    make_fixtures.py --seeds OUTDIR    one small file per format (a fuzzing seed corpus)
"""
import os
import random
import subprocess
import sys

from PIL import Image

CONVERT = '/usr/bin/convert'
MODES = {1: 'L', 2: 'LA', 3: 'RGB', 4: 'RGBA'}
COUNTS = {'1': 1, 'L': 1, 'LA': 2, 'RGB': 3, 'RGBA': 4}


def noise(mode, width, height, seed):
    """An image of random bytes: every pixel independent, so a misplaced byte shows."""
    rnd = random.Random(seed)
    size = len(mode) * width * height
    return Image.frombytes(mode, (width, height), bytes(rnd.randrange(256) for _ in range(size)))


def smooth(mode, width, height, seed):
    """Gradients with a little noise: content that JPEG keeps close to the original."""
    rnd = random.Random(seed)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(len(mode)):
                v = (x * 255 // max(width - 1, 1) * (c + 1) + y * 255 // max(height - 1, 1) * (3 - c % 3)) // 4
                data.append(max(0, min(255, v + rnd.randrange(-6, 7))))
    return Image.frombytes(mode, (width, height), bytes(data))


def binary_alpha(image):
    """The same image with every alpha either 0 or 255."""
    bands = list(image.split())
    bands[-1] = bands[-1].point(lambda a: 255 if a >= 128 else 0)
    return Image.merge(image.mode, bands)


def palette(width, height, seed, transparent=False):
    image = noise('L', width, height, seed).convert('RGB').quantize(colors=37)
    rnd = random.Random(seed)
    image.putpalette(bytes(rnd.randrange(256) for _ in range(3 * 256)))
    if transparent:
        image.info['transparency'] = bytes(rnd.randrange(256) for _ in range(37))
    return image


def file_components(decoded):
    if decoded.mode == 'P':
        return 4 if 'transparency' in decoded.info else 3
    return COUNTS[decoded.mode]


def requested(decoded, count):
    """The independent decoding as count components: through RGBA, the one mode that every
    mode converts to and from exactly (grey from colour is the one lossy step: luma)."""
    if decoded.mode == MODES[count]:
        return decoded
    if decoded.mode in ('1', 'L') and count == 3:
        return decoded.convert('RGB')
    return decoded.convert('RGBA').convert(MODES[count])


def write_case(out, manifest, name, decoded, components, tolerance):
    expected = {}
    for count in range(5):
        mode_count = count or components
        pixels = requested(decoded, mode_count).tobytes()
        assert len(pixels) == decoded.width * decoded.height * mode_count
        expected[count] = f'{name}.{count}'
        with open(os.path.join(out, expected[count]), 'wb') as f:
            f.write(pixels)
    # Grey from colour is the decoder's own luma: allow the rounding of the other one.
    manifest.append((name, decoded.width, decoded.height, components, tolerance, expected))


def pillow_case(out, manifest, name, image, tolerance=0, components=None, **options):
    path = os.path.join(out, name)
    image.save(path, **options)
    with Image.open(path) as decoded:
        decoded.load()
        if tolerance == 0 and image.mode != 'P':
            assert decoded.tobytes() == image.tobytes(), name
        write_case(out, manifest, name, decoded, components or file_components(decoded), tolerance)


def magick_case(out, manifest, name, image, components, *options, format=''):
    """Written by ImageMagick (as format, e.g. 'PNG24', when given) from a PNG of the image;
    decoded by Pillow."""
    source = os.path.join(out, name + '.source.png')
    image.save(source)
    path = os.path.join(out, name)
    subprocess.run([CONVERT, source, *options, f'{format}:{path}' if format else path], check=True)
    os.remove(source)
    with Image.open(path) as decoded:
        decoded.load()
        assert decoded.tobytes() == image.tobytes(), name
        write_case(out, manifest, name, decoded, components, 0)


def all_cases(out, manifest):
    w, h = 7, 5  # odd sizes: rows that are no multiple of 4 bytes
    pillow_case(out, manifest, 'grey.png', noise('L', w, h, 1))
    pillow_case(out, manifest, 'grey_2x3.png', noise('L', 2, 3, 24))
    pillow_case(out, manifest, 'grey_alpha.png', noise('LA', w, h, 2))
    pillow_case(out, manifest, 'rgb.png', noise('RGB', w, h, 3))
    pillow_case(out, manifest, 'rgba.png', noise('RGBA', w, h, 4))
    pillow_case(out, manifest, 'palette.png', palette(w, h, 5))
    pillow_case(out, manifest, 'palette_alpha.png', palette(w, h, 6, transparent=True))
    pillow_case(out, manifest, 'bilevel.png', noise('L', 13, 3, 7).convert('1'))
    pillow_case(out, manifest, 'rgb_large.png', noise('RGB', 61, 47, 8))  # several rows and filters
    magick_case(out, manifest, 'rgb_interlaced.png', noise('RGB', 19, 11, 9), 3, '-interlace', 'PNG', format='PNG24')

    pillow_case(out, manifest, 'rgb.bmp', noise('RGB', w, h, 10))
    pillow_case(out, manifest, 'palette.bmp', palette(w, h, 11))
    # A BMP of up to 8 bits a pixel has a palette, and the decoder counts it as RGB.
    pillow_case(out, manifest, 'grey.bmp', noise('L', w, h, 12), components=3)
    pillow_case(out, manifest, 'bilevel.bmp', noise('L', 13, 3, 13).convert('1'), components=3)
    magick_case(out, manifest, 'rgba.bmp', noise('RGBA', w, h, 14), 4, format='BMP')

    pillow_case(out, manifest, 'grey.tga', noise('L', w, h, 15))
    pillow_case(out, manifest, 'grey_alpha.tga', noise('LA', w, h, 16))
    pillow_case(out, manifest, 'rgb.tga', noise('RGB', w, h, 17))
    pillow_case(out, manifest, 'rgba_top_down.tga', noise('RGBA', w, h, 18), orientation=1)
    pillow_case(out, manifest, 'rgb_rle.tga', noise('RGB', w, h, 19).resize((28, 20)), compression='tga_rle')
    pillow_case(out, manifest, 'palette.tga', palette(w, h, 20))

    # The decoder counts every PSD as 4 components (it always decodes to RGBA). Alpha is 0 or
    # 255: the decoder takes other values as matted against white and un-mattes them.
    magick_case(out, manifest, 'rgb.psd', noise('RGB', w, h, 21), 4, '-compress', 'None')
    magick_case(out, manifest, 'rgb_rle.psd', noise('RGB', 23, 9, 22), 4, '-compress', 'RLE')
    magick_case(out, manifest, 'rgba.psd', binary_alpha(noise('RGBA', w, h, 23)), 4)

    # Two JPEG decoders may round the inverse transform and colour conversion differently
    # (seen: 2 at most), and libjpeg widens half-width chroma otherwise near the edges (5).
    for name, mode, tolerance, options in [('grey.jpg', 'L', 3, {}),
                                           ('rgb_444.jpg', 'RGB', 3, {'subsampling': 0}),
                                           ('rgb_422.jpg', 'RGB', 6, {'subsampling': 1}),
                                           ('rgb_420.jpg', 'RGB', 3, {'subsampling': 2}),
                                           ('rgb_progressive.jpg', 'RGB', 3, {'progressive': True})]:
        pillow_case(out, manifest, name, smooth(mode, 33, 17, len(name)), tolerance=tolerance, quality=90, **options)


def densest(out):
    Image.new('L', (4096, 4096), 0).save(os.path.join(out, 'densest.png'), compress_level=9)
    Image.new('1', (2048, 2048), 0).save(os.path.join(out, 'densest_bilevel.png'), compress_level=9)


def seeds(out):
    noise('RGBA', 3, 2, 1).save(os.path.join(out, 'rgba.png'))
    palette(3, 2, 2, transparent=True).save(os.path.join(out, 'palette.png'))
    noise('RGB', 3, 2, 3).save(os.path.join(out, 'rgb.bmp'))
    palette(3, 2, 4).save(os.path.join(out, 'palette.bmp'))
    noise('RGB', 3, 2, 5).save(os.path.join(out, 'rgb_rle.tga'), compression='tga_rle')
    palette(3, 2, 6).save(os.path.join(out, 'palette.tga'))
    smooth('RGB', 9, 9, 7).save(os.path.join(out, 'rgb_420.jpg'), quality=50, subsampling=2)
    smooth('L', 9, 9, 8).save(os.path.join(out, 'grey_progressive.jpg'), quality=50, progressive=True)
    source = os.path.join(out, 'source.png')
    noise('RGBA', 3, 2, 9).save(source)
    subprocess.run([CONVERT, source, '-compress', 'RLE', os.path.join(out, 'rgba_rle.psd')], check=True)
    os.remove(source)


def write_manifest(out, manifest):
    with open(os.path.join(out, 'manifest.lua'), 'w') as f:
        f.write('return {\n')
        for name, width, height, components, tolerance, expected in manifest:
            files = ', '.join(f"[{n}] = '{expected[n]}'" for n in range(5))
            f.write(f"    {{ file = '{name}', width = {width}, height = {height}, components = {components}, "
                    f"tolerance = {tolerance}, expected = {{ {files} }} }},\n")
        f.write('}\n')


def main(args):
    if args[:1] == ['--seeds'] and len(args) == 2:
        os.makedirs(args[1], exist_ok=True)
        seeds(args[1])
    elif len(args) == 1:
        os.makedirs(args[0], exist_ok=True)
        manifest = []
        all_cases(args[0], manifest)
        write_manifest(args[0], manifest)
        densest(args[0])
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main(sys.argv[1:])
