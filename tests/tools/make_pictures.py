#!/usr/bin/env python3
"""Test pictures made with Pillow: `radar OUT [W H]` writes a 12-frame loop whose
frames sit at their own offsets, with disposal 2 and 3 and transparent pixels;
`still OUT` a one-frame GIF; `shot OUT W H [FORMAT]` a noisy screenshot; `flat OUT W H R G B
[FORMAT]` one colour; `info FILE` prints the width, height and mode Pillow reads."""
import random
import sys

from PIL import Image, ImageDraw


def radar(out, w=600, h=550):
    frames, disposal = [], []
    rnd = random.Random(7)
    for i in range(12):
        # Palette picture: index 0 is the transparent colour.
        im = Image.new("P", (w, h), 0)
        pal = [0, 0, 0]
        for k in range(1, 256):
            pal += [(k * 37) % 256, (k * 91) % 256, (k * 53) % 256]
        im.putpalette(pal)
        d = ImageDraw.Draw(im)
        for _ in range(6):
            x, y = rnd.randrange(w - 40), rnd.randrange(h - 40)
            d.rectangle([x, y, x + rnd.randrange(10, 120), y + rnd.randrange(10, 120)], fill=rnd.randrange(1, 256))
        d.ellipse([i * 20, i * 15, i * 20 + 80, i * 15 + 60], fill=(i * 19) % 255 + 1)
        frames.append(im)
        disposal.append([1, 2, 3][i % 3])
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=100, loop=0,
                   disposal=disposal, transparency=0, optimize=False)


def still(out):
    im = Image.new("P", (31, 17), 3)
    im.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 10, 20, 200] + [0] * 744)
    ImageDraw.Draw(im).rectangle([4, 4, 10, 9], fill=1)
    im.save(out)


def shot(out, w, h, fmt="PNG"):
    Image.effect_noise((w, h), 80).convert("RGB").save(out, fmt)


def flat(out, w, h, r, g, b, fmt="PNG"):
    Image.new("RGB", (w, h), (r, g, b)).save(out, fmt)


def info(path):
    with Image.open(path) as im:
        print(im.width, im.height, im.mode)


if __name__ == "__main__":
    cmd, out = sys.argv[1], sys.argv[2]
    if cmd == "radar":
        radar(out, *map(int, sys.argv[3:5])) if len(sys.argv) > 4 else radar(out)
    elif cmd == "still":
        still(out)
    elif cmd == "shot":
        shot(out, int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else "PNG")
    elif cmd == "flat":
        flat(out, *map(int, sys.argv[3:8]), *(sys.argv[8:9]))
    elif cmd == "info":
        info(out)
