#!/usr/bin/env python3
"""Makes the World launcher's pictures and sounds under ui/world/ (procedural, small).

Run once when a picture changes; the results are committed. Needs ffmpeg (JPEG and PNG
encoding) and sox (Ogg Vorbis). The pictures are gradients with simple shapes, so the page
has something of the right size and name to show.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ui", "world")


def ppm(w, h, pixel):
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            rows += bytes(pixel(x / (w - 1), y / (h - 1)))
    return b"P6 %d %d 255\n" % (w, h) + bytes(rows)


def clamp(v):
    return max(0, min(255, int(v)))


def sky(hue):
    def px(u, v):
        r = 40 + 120 * (1 - v) + 60 * math.sin(hue + u * 2)
        g = 70 + 110 * (1 - v) + 30 * math.sin(hue * 1.7 + u)
        b = 120 + 120 * (1 - v)
        if v > 0.72 + 0.05 * math.sin(u * 9 + hue):  # the hills
            r, g, b = 40 + 30 * u, 90 + 40 * math.sin(hue + u * 3), 40
        return (clamp(r), clamp(g), clamp(b))
    return px


def write(name, w, h, pixel, extra=()):
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as f:
        f.write(ppm(w, h, pixel))
        src = f.name
    try:
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", src, *extra, os.path.join(OUT, name)], check=True)
    finally:
        os.unlink(src)


def icon():
    def px(u, v):
        d = math.hypot(u - 0.5, v - 0.5)
        if d < 0.42:
            return (clamp(230 - 200 * d), clamp(150 + 100 * v), 40)
        return (20, 40, 60)
    write("icon_256.png", 256, 256, px)
    png = open(os.path.join(OUT, "icon_256.png"), "rb").read()
    # an .ico holding the PNG as its one picture (width and height 0 mean 256)
    ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 22) + png
    open(os.path.join(OUT, "ostrevane_world.ico"), "wb").write(ico)


def sound(name, *effect):
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", os.path.join(OUT, name), *effect], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    q = ["-q:v", "6"]
    write("bg_main.jpg", 480, 270, sky(0.3), q)
    write("bg_main_blur.jpg", 160, 90, sky(0.3), q)
    for i, name in enumerate(["card_comm", "card_news", "card_save", "shop_sign"]):
        write(name + ".jpg", 200, 120, sky(1.1 + i), q)
    slides = ["market_coupe", "impalas", "ram_dually", "logging_ford", "purple_garage", "hanging_eclipse",
              "lift_brz", "blue_eagle", "brz_mural"]
    for i, name in enumerate(slides):
        write("slide_%s.jpg" % name, 480, 270, sky(0.7 * i + 0.5), q)
    write("truck_cut.png", 160, 80, lambda u, v: (clamp(200 * u), 60, clamp(200 * v)))
    write("paint_mask.png", 160, 80, lambda u, v: (255, 255, 255) if v > 0.3 else (0, 0, 0))
    icon()
    sound("airbag.ogg", "synth", "0.25", "whitenoise", "fade", "0", "0.25", "0.2", "vol", "0.4")
    sound("turbo_sound.ogg", "synth", "0.6", "sine", "300-1800", "fade", "0.05", "0.6", "0.3", "vol", "0.3")


if __name__ == "__main__":
    sys.exit(main())
