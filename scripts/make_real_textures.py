#!/usr/bin/python3
"""Makes the twenty small material pictures of the building sheets and writes them as
base64 baseline JPEG into src/world/tile/buildings/textures/real_texture_data.cpp.

Every picture is drawn here from periodic noise and simple shapes, so each tiles
seamlessly in both directions; the siding pictures hold eight equal courses over their
height. Run once with Debian's Pillow (python3-pil): /usr/bin/python3 scripts/make_real_textures.py
"""
import base64
import io
import math
import os

from PIL import Image


def hash2(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def vnoise(x, y, px, py, seed):
    """Value noise with periods px, py lattice cells (x, y in cell units)."""
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    i0, i1, j0, j1 = ix % px, (ix + 1) % px, iy % py, (iy + 1) % py
    a = hash2(i0, j0, seed) + (hash2(i1, j0, seed) - hash2(i0, j0, seed)) * sx
    b = hash2(i0, j1, seed) + (hash2(i1, j1, seed) - hash2(i0, j1, seed)) * sx
    return a + (b - a) * sy


def fbm(u, v, px, py, seed, octaves=4):
    """Tileable fractal noise over the unit square."""
    s = w = 0.0
    for k in range(octaves):
        f = 2 ** k
        s += vnoise(u * px * f, v * py * f, px * f, py * f, seed + 17 * k) * 0.5 ** k
        w += 0.5 ** k
    return s / w


def clamp(c):
    return max(0, min(255, int(c)))


def picture(w, h, fn):
    im = Image.new("RGB", (w, h))
    im.putdata([tuple(clamp(c) for c in fn((x + 0.5) / w, (y + 0.5) / h)) for y in range(h) for x in range(w)])
    return im


def bricks(w, h, rows, cols, brick, mortar, seed):
    def fn(u, v):
        t = v * rows
        r = math.floor(t)
        s = u * cols + (0.5 if r % 2 else 0)
        c = math.floor(s)
        fy, fx = t - r, s - c
        n = fbm(u, v, 8, 8, seed)
        if fy < 0.12 or fx < 0.05:
            g = 0.9 + 0.2 * n
            return [m * g for m in mortar]
        k = hash2(c % cols, r, seed)
        g = (0.82 + 0.3 * k) * (0.9 + 0.2 * n)
        return [b * g for b in brick]
    return picture(w, h, fn)


def siding(w, h, colour, dutch, seed):
    def fn(u, v):
        t = v * 8
        f = t - math.floor(t)  # 0 at the top of a course, 1 at its bottom edge
        if dutch:
            shade = 0.78 + 0.22 * min(1, f / 0.35) if f < 0.35 else 1.0 - 0.08 * (f - 0.35)
        else:
            shade = 0.8 + 0.2 * f
        if f > 0.94:
            shade *= 0.7  # the shadow under the lap
        g = shade * (0.97 + 0.06 * fbm(u, v, 16, 2, seed))
        return [c * g for c in colour]
    return picture(w, h, fn)


def stucco(w, h, colour, seed):
    def fn(u, v):
        g = 0.88 + 0.16 * fbm(u, v, 6, 6, seed) + 0.06 * (hash2(int(u * w), int(v * h), seed) - 0.5)
        return [c * g for c in colour]
    return picture(w, h, fn)


def shingles(w, h, colour, seed):
    rows = 6

    def fn(u, v):
        t = v * rows
        r = math.floor(t)
        f = t - r
        cols = 4
        s = u * cols + (0.37 * r % 1.0)
        c = math.floor(s)
        k = hash2(c % cols, r, seed)
        g = (0.8 + 0.35 * k) * (0.85 + 0.3 * fbm(u, v, 16, 16, seed + 3))
        if f > 0.9 or (s - c) < 0.03:
            g *= 0.55  # the tab's lower edge and the gap between tabs
        return [cc * g for cc in colour]
    return picture(w, h, fn)


def panel(w, h, colour, seed):
    ribs = 4

    def fn(u, v):
        x = (u * ribs) % 1.0
        d = abs(x - 0.5)
        shade = 1.18 if d < 0.06 else (0.82 if d < 0.09 else 1.0 - 0.05 * math.cos(2 * math.pi * x))
        g = shade * (0.95 + 0.1 * fbm(u, v, 3, 12, seed))
        return [c * g for c in colour]
    return picture(w, h, fn)


ROWS = [
    # name, w, h (metres), note, picture
    ("brick_red_modular", 1.05, 1.05, "drawn by scripts/make_real_textures.py: running-bond red brick",
     lambda: bricks(134, 134, 16, 4, (150, 70, 52), (170, 165, 155), 11)),
    ("brick_tan", 2.4, 1.2, "drawn by scripts/make_real_textures.py: running-bond tan brick",
     lambda: bricks(256, 154, 18, 12, (196, 166, 124), (200, 194, 180), 12)),
    ("brick_red_old", 1.8, 0.9, "drawn by scripts/make_real_textures.py: worn running-bond red brick",
     lambda: bricks(230, 115, 12, 9, (132, 70, 52), (150, 144, 132), 13)),
    ("siding_vinyl_clap_white", 0.8128, 0.8128, "drawn by scripts/make_real_textures.py: clapboard vinyl siding, 8 courses",
     lambda: siding(104, 104, (236, 235, 228), False, 14)),
    ("siding_vinyl_dutch_white", 0.8128, 0.8128, "drawn by scripts/make_real_textures.py: dutch-lap vinyl siding, 8 courses",
     lambda: siding(104, 104, (236, 235, 228), True, 15)),
    ("stucco_white", 2.0, 2.0, "drawn by scripts/make_real_textures.py: white plaster",
     lambda: stucco(128, 128, (226, 222, 212), 16)),
]
for i, (name, col) in enumerate([("charcoal", (66, 66, 68)), ("barkwood", (96, 76, 62)), ("pewter_grey", (112, 112, 110)),
                                  ("driftwood", (150, 148, 140)), ("desert_tan", (146, 124, 98)),
                                  ("estate_grey", (98, 102, 108))]):
    ROWS.append(("shingles_arch_" + name, 1.0, 1.0, "drawn by scripts/make_real_textures.py: architectural shingles",
                 (lambda c, s: lambda: shingles(128, 128, c, s))(col, 20 + i)))
for i, (name, col) in enumerate([("galvalume", (176, 180, 182)), ("polar_white", (232, 234, 232)), ("tan", (200, 182, 150)),
                                  ("ash_grey", (150, 152, 150)), ("barn_red", (140, 44, 38)),
                                  ("light_stone", (214, 206, 186)), ("fern_green", (72, 104, 70)),
                                  ("hawaiian_blue", (60, 110, 150))]):
    ROWS.append(("rpanel_" + name, 1.2192, 1.2192, "drawn by scripts/make_real_textures.py: ribbed metal panel",
                 (lambda c, s: lambda: panel(156, 156, c, s))(col, 40 + i)))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    out = os.path.join(root, "src/world/tile/buildings/textures/real_texture_data.cpp")
    lines = [
        "// The twenty material pictures of the building sheets, made by",
        "// scripts/make_real_textures.py (do not edit by hand): base64 baseline JPEG.",
        '#include "world/tile/buildings/textures/real_textures.h"',
        "namespace ov::tile {",
        "const std::map<std::string, w3RealTexSrc, std::less<>>& w3RealSources() {",
        "  static const std::map<std::string, w3RealTexSrc, std::less<>> rows{",
    ]
    for name, w, h, note, make in ROWS:
        buf = io.BytesIO()
        make().save(buf, "JPEG", quality=88, optimize=False, progressive=False, subsampling=0)
        b64 = base64.b64encode(buf.getvalue()).decode()
        chunks = [b64[i:i + 100] for i in range(0, len(b64), 100)]
        lines.append(f'      {{"{name}", {{{w}, {h}, "{note}",')
        lines += [f'        "{c}"' for c in chunks[:-1]]
        lines.append(f'        "{chunks[-1]}"}}}},')
    lines += ["  };", "  return rows;", "}", "}  // namespace ov::tile", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
