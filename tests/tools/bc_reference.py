#!/usr/bin/env python3
"""Reference BC1/BC3/BC5 block encoder, written from the encoder rules alone
(not from dds.cpp), and the generator of the golden block table that
src/world/tile/kit/dds_golden_test.cpp checks the real encoder against.

Python floats are IEEE doubles and every sum below is evaluated left to right
in the order the rules give, so the results are the bits the C++ encoder must
make. The table is picked so that each plausible slip in the rules (one power
iteration more or less, another rounding or tie rule, another palette) changes
at least one expected block; `--report` lists which blocks catch which slip.

  python3 tests/tools/bc_reference.py > src/world/tile/kit/dds_golden_table.h
  python3 tests/tools/bc_reference.py --report
"""
import math
import sys


class Rules:
    """The rules as written; the fields name the slips the table must catch."""

    def __init__(self, **kw):
        self.iterations = 8          # power iterations at most
        self.mean_as_sum_over_n = False  # sum then divide, instead of summing component / n
        self.start_normalised = False    # start axis (1,1,1)/sqrt(3) instead of (1,1,1)
        self.round_half_even = False     # to565 halves to even instead of away from zero
        self.quant_mul_first = False     # v * M / 255 instead of v / 255 * M
        self.quant_truncate = False      # truncate instead of rounding
        self.color_tie_high = False      # colour index ties go to the higher index
        self.alpha_tie_high = False      # alpha index ties go to the higher index
        self.alpha_round = False         # alpha palette rounded instead of floored
        self.int_color_palette = False   # colour palette in integers (as a decoder does)
        self.points_ignore_alpha = False # every pixel a point even with alpha 0
        self.skip_transparent = False    # pixels of alpha 0 get index 0 instead of their own
        self.swap_endpoints = False      # c0 the smaller colour
        self.bc5_swap = False            # BC5 halves green, then red
        self.no_power_iteration = False  # axis (1,1,1) as it starts
        for k, v in kw.items():
            assert hasattr(self, k), k
            setattr(self, k, v)


SPEC = Rules()
INF = float("inf")


def round_half(v, r):
    if r.round_half_even:
        return round(v)
    f = math.floor(v)
    return f + 1 if v - f >= 0.5 else f  # v - floor(v) is exact for these magnitudes


def quant(v, m, r):
    x = v * m / 255 if r.quant_mul_first else v / 255 * m
    if r.quant_truncate:
        q = math.floor(x) if x > 0 else 0
    else:
        q = round_half(x, r) if x > 0 else 0
    return max(0, min(m, q))


def to565(rgb, r=SPEC):
    return (quant(rgb[0], 31, r) << 11) | (quant(rgb[1], 63, r) << 5) | quant(rgb[2], 31, r)


def bc_alpha(al, r=SPEC):
    """8-byte alpha block of 16 values 0..255."""
    a0, a1 = max(al), min(al)
    if a0 == a1:
        return bytes([a0, a1, 0, 0, 0, 0, 0, 0])
    pal = [a0, a1]
    for c in range(1, 7):
        num = (7 - c) * a0 + c * a1
        pal.append((2 * num + 7) // 14 if r.alpha_round else num // 7)
    bits = 0
    for k, a in enumerate(al):
        best, bd = 0, abs(a - pal[0])
        for i in range(1, 8):
            d = abs(a - pal[i])
            if d < bd or (r.alpha_tie_high and d == bd):
                best, bd = i, d
        bits |= best << (3 * k)
    return bytes([a0, a1]) + bits.to_bytes(6, "little")


def bc_color(px, r=SPEC):
    """8-byte colour block of 16 (R, G, B, A) pixels."""
    pts = [p[:3] for p in px if p[3] > 0 or r.points_ignore_alpha]
    if not pts:
        pts = [p[:3] for p in px]
    n = len(pts)
    m = [0.0, 0.0, 0.0]
    for c in range(3):
        if r.mean_as_sum_over_n:
            s = 0.0
            for p in pts:
                s += p[c]
            m[c] = s / n
        else:
            for p in pts:
                m[c] += p[c] / n
    S = [[0.0] * 3 for _ in range(3)]
    for j in range(3):
        for k in range(3):
            for p in pts:
                S[j][k] += (p[j] - m[j]) * (p[k] - m[k])
    a = [1.0, 1.0, 1.0]
    if r.start_normalised:
        a = [1 / math.sqrt(3)] * 3
    for _ in range(0 if r.no_power_iteration else r.iterations):
        w = [S[k][0] * a[0] + S[k][1] * a[1] + S[k][2] * a[2] for k in range(3)]
        L = math.sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2])
        if L < 1e-9:
            break
        a = [w[k] / L for k in range(3)]
    lo, hi = INF, -INF
    for p in pts:
        t = (p[0] - m[0]) * a[0] + (p[1] - m[1]) * a[1] + (p[2] - m[2]) * a[2]
        lo = min(lo, t)
        hi = max(hi, t)
    ch = to565([a[c] * hi + m[c] for c in range(3)], r)
    cl = to565([a[c] * lo + m[c] for c in range(3)], r)
    c0, c1 = max(ch, cl), min(ch, cl)
    if r.swap_endpoints:
        c0, c1 = c1, c0
    head = c0.to_bytes(2, "little") + c1.to_bytes(2, "little")
    if c0 == c1:
        return head + bytes(4)

    def expand(c):
        f = [(c >> 11) & 31, (c >> 5) & 63, c & 31]
        if r.int_color_palette:
            return [f[0] * 255 // 31, f[1] * 255 // 63, f[2] * 255 // 31]
        return [f[0] * 255 / 31, f[1] * 255 / 63, f[2] * 255 / 31]

    q0, q1 = expand(c0), expand(c1)
    if r.int_color_palette:
        q2 = [(2 * q0[c] + q1[c]) // 3 for c in range(3)]
        q3 = [(q0[c] + 2 * q1[c]) // 3 for c in range(3)]
    else:
        q2 = [(2 * q0[c] + q1[c]) / 3 for c in range(3)]
        q3 = [(q0[c] + 2 * q1[c]) / 3 for c in range(3)]
    Q = [q0, q1, q2, q3]
    idx = 0
    for k, p in enumerate(px):
        if r.skip_transparent and p[3] == 0:
            continue
        best, bd = 0, None
        for i in range(4):
            dr, dg, db = p[0] - Q[i][0], p[1] - Q[i][1], p[2] - Q[i][2]
            d = dr * dr + dg * dg + db * db
            if bd is None or d < bd or (r.color_tie_high and d == bd):
                best, bd = i, d
        idx |= best << (2 * k)
    return head + idx.to_bytes(4, "little")


def bc1(px, r=SPEC):
    return bc_color([(p[0], p[1], p[2], 255) for p in px], r)


def bc3(px, r=SPEC):
    return bc_alpha([p[3] for p in px], r) + bc_color(px, r)


def bc5(px, r=SPEC):
    red = bc_alpha([p[0] for p in px], r)
    green = bc_alpha([p[1] for p in px], r)
    return green + red if r.bc5_swap else red + green


def encode_all(px, r=SPEC):
    return bc1(px, r), bc3(px, r), bc5(px, r)


# ---- candidate blocks -------------------------------------------------------

class Lcg:
    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        self.s = (self.s * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.s >> 8

    def below(self, n):
        return self.next() % n


def clamp8(v):
    return max(0, min(255, int(v)))


def candidates():
    """(name, 16 pixels) in a fixed order; hand-made blocks first."""
    out = []

    def add(name, px):
        assert len(px) == 16
        out.append((name, [tuple(clamp8(c) for c in p) for p in px]))

    add("flat grey, one alpha", [(128, 128, 128, 200)] * 16)
    add("black and white halves", [(0, 0, 0, 255)] * 8 + [(255, 255, 255, 255)] * 8)
    add("alphas 255 and 0, palette 255 0 218 182 145 109 72 36",
        [(40, 90, 160, a) for a in (255, 0, 218, 182, 145, 109, 72, 36, 200, 236, 237, 127, 128, 1, 254, 18)])
    add("fully transparent: colours from all 16 pixels",
        [(k * 16, 255 - k * 16, (k * 37) % 256, 0) for k in range(16)])
    add("three transparent pixels leave the points",
        [(250, 10, 10, 0), (0, 250, 0, 0), (10, 10, 250, 0)] +
        [(60 + 8 * k, 70 + 5 * k, 80 + 3 * k, 255) for k in range(13)])
    # Yellow and black ends: (213, 212, 0) is as far from Q0 = (255, 255, 0) as from Q2 = (170, 170, 0).
    add("colour tie between entries 0 and 2",
        [(255, 255, 0, 255)] * 6 + [(0, 0, 0, 255)] * 6 + [(213, 212, 0, 255)] * 2 + [(212, 213, 0, 255)] * 2)
    add("colour tie between entries 2 and 3 and 3 and 1",
        [(255, 255, 0, 255)] * 5 + [(0, 0, 0, 255)] * 5 + [(128, 127, 0, 255)] * 3 + [(43, 42, 0, 255)] * 3)
    add("alpha ties between neighbouring entries",
        [(200, 30, 60, a) for a in (255, 0, 200, 164, 127, 91, 54, 18, 200, 164, 127, 91, 54, 18, 237, 236)])
    add("one channel only", [(7 + 16 * k, 90, 90, 255) for k in range(16)])
    add("two pixels differ by one", [(100, 100, 100, 255)] * 15 + [(101, 100, 100, 255)])
    add("saturated corners", [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)] * 4)

    rng = Lcg(2024)
    # Rings: nearly the same spread in two directions, so the axis is still
    # moving after the last power iteration.
    for i in range(400):
        cx, cy, cz = 60 + rng.below(136), 60 + rng.below(136), 60 + rng.below(136)
        rad = 20 + rng.below(40)
        squash = 1 + (rng.below(60) - 30) / 400
        ph = rng.below(628) / 100
        px = []
        for k in range(16):
            t = ph + k * 2 * math.pi / 16
            u, v = rad * math.cos(t), rad * squash * math.sin(t)
            alpha = 255 if rng.below(5) else rng.below(3) * 120
            px.append((cx + u, cy + v * 0.8, cz + v * 0.6 - u * 0.2, alpha))
        add(f"ring {i}", px)
    # Gradients with noise, some alpha 0.
    for i in range(300):
        base = [rng.below(256) for _ in range(3)]
        step = [rng.below(41) - 20 for _ in range(3)]
        noise = 1 + rng.below(12)
        px = []
        for k in range(16):
            x, y = k % 4, k // 4
            t = x + y * (rng.below(3) - 1)
            alpha = 0 if rng.below(9) == 0 else 255 - rng.below(60)
            px.append(tuple(base[c] + step[c] * t + rng.below(noise) for c in range(3)) + (alpha,))
        add(f"gradient {i}", px)
    # Two clusters (typical of text and edges), alpha two-valued.
    for i in range(300):
        a, b = [rng.below(256) for _ in range(3)], [rng.below(256) for _ in range(3)]
        aa, ab = rng.below(256), rng.below(256)
        px = []
        for k in range(16):
            pick = rng.below(2)
            col = a if pick else b
            px.append(tuple(col[c] + rng.below(5) for c in range(3)) + (aa if pick else ab,))
        add(f"two clusters {i}", px)
    # Red and green mirrored about the grey diagonal, blue fixed, one end
    # projecting to x.5 exactly: endpoint channels land on exact halves, where
    # the rounding rule and every last bit of the fit show.
    for i in range(400):
        target = (85, 425, 255)[rng.below(3)]  # r + g of the end: 42.5, 212.5 or 127.5
        lo = target // 2
        px = [(lo, target - lo, 50, 255), (target - lo, lo, 50, 255)]
        span, up = 10 + rng.below(120), rng.below(2)
        for k in range(7):
            u = rng.below(span) * (1 if up else -1)
            v = rng.below(5) - 2
            x, y = lo + u + v, target - lo + u - v
            a = 0 if i % 2 and k < i % 4 else 255  # some pairs transparent: n of 14 or 12
            px += [(x, y, 50, a), (y, x, 50, a)]
        add(f"mirrored {i}", px)
    # Plain noise.
    for i in range(300):
        px = [tuple(rng.below(256) for _ in range(4)) for _ in range(16)]
        add(f"noise {i}", px)
    # Near-grey with small spread: many quantisation boundaries.
    for i in range(400):
        g = rng.below(256)
        spread = 1 + rng.below(6)
        px = [(g + rng.below(spread), g + rng.below(spread), g + rng.below(spread), 255 - rng.below(2) * 255)
              for _ in range(16)]
        add(f"near grey {i}", px)
    return out


SLIPS = {
    "7 power iterations": Rules(iterations=7),
    "9 power iterations": Rules(iterations=9),
    "no power iteration": Rules(no_power_iteration=True),
    "normalised start axis": Rules(start_normalised=True),
    "mean as sum / n": Rules(mean_as_sum_over_n=True),
    "to565 halves to even": Rules(round_half_even=True),
    "to565 v * M / 255": Rules(quant_mul_first=True),
    "to565 truncates": Rules(quant_truncate=True),
    "colour ties to the higher index": Rules(color_tie_high=True),
    "alpha ties to the higher index": Rules(alpha_tie_high=True),
    "alpha palette rounded": Rules(alpha_round=True),
    "integer colour palette": Rules(int_color_palette=True),
    "transparent pixels are points": Rules(points_ignore_alpha=True),
    "transparent pixels get no index": Rules(skip_transparent=True),
    "c0 the smaller colour": Rules(swap_endpoints=True),
    "BC5 halves swapped": Rules(bc5_swap=True),
}

HAND = 11  # the hand-made blocks above are always in the table
TABLE_SIZE = 40


def choose():
    cands = candidates()
    spec = [encode_all(px) for _, px in cands]
    catches = []
    for (name, px), ref in zip(cands, spec):
        catches.append({s for s, r in SLIPS.items() if encode_all(px, r) != ref})
    chosen = list(range(HAND))
    caught = set().union(*(catches[i] for i in chosen))
    # Greedy: for every slip not yet caught, the candidate that catches most of the rest.
    while True:
        missing = set(SLIPS) - caught
        best = max(range(len(cands)), key=lambda i: (len(catches[i] & missing), -i))
        if not catches[best] & missing:
            break
        chosen.append(best)
        caught |= catches[best]
    # Each slip in at least two blocks where the candidates allow it.
    for s in SLIPS:
        have = [i for i in chosen if s in catches[i]]
        for i in range(len(cands)):
            if len(have) >= 2:
                break
            if i not in chosen and s in catches[i]:
                chosen.append(i)
                have.append(i)
    # Fill up with one of each family in turn.
    fams = {}
    for i, (name, _) in enumerate(cands):
        fams.setdefault(name.rsplit(" ", 1)[0], []).append(i)
    order = [f for f in fams if len(fams[f]) > 1]
    pos = 0
    while len(chosen) < TABLE_SIZE:
        f = order[pos % len(order)]
        pick = next((i for i in fams[f][pos // len(order) * 7:] if i not in chosen), None)
        if pick is not None:
            chosen.append(pick)
        pos += 1
    return cands, spec, catches, chosen


def main():
    cands, spec, catches, chosen = choose()
    if "--report" in sys.argv:
        for s in SLIPS:
            who = [cands[i][0] for i in chosen if s in catches[i]]
            print(f"{s:36s} {len(who):3d}  {', '.join(who[:4])}")
        return
    print("// Generated by tests/tools/bc_reference.py from the encoder rules; do not edit.")
    print("// Each row: the 16 pixels (R, G, B, A), then the expected BC1, BC3 and BC5 blocks.")
    print("#pragma once")
    print("#include <cstdint>")
    print("namespace ov::tile::golden {")
    print("struct Block {")
    print("  const char* name;")
    print("  uint8_t px[16][4];")
    print("  uint8_t bc1[8], bc3[16], bc5[16];")
    print("};")
    print("inline constexpr Block kBlocks[] = {")
    for i in chosen:
        name, px = cands[i]
        b1, b3, b5 = spec[i]
        hx = lambda bs: ", ".join(f"0x{b:02x}" for b in bs)
        pxs = ", ".join("{" + ", ".join(str(c) for c in p) + "}" for p in px)
        if catches[i]:
            print(f"    // changes under: {'; '.join(sorted(catches[i]))}")
        print(f'    {{"{name}",')
        print(f"     {{{pxs}}},")
        print(f"     {{{hx(b1)}}},")
        print(f"     {{{hx(b3)}}},")
        print(f"     {{{hx(b5)}}}}},")
    print("};")
    print("}  // namespace ov::tile::golden")


if __name__ == "__main__":
    main()
