#!/usr/bin/env python3
"""Independent reader of collision blocks: checks each file named on the command line.

Exit 0 when every block is sound; otherwise prints what is wrong and exits 1.
"""
import math
import struct
import sys


def check(b):
    errs = []
    o = 0

    def take(fmt):
        nonlocal o
        v = struct.unpack_from("<" + fmt, b, o)
        o += struct.calcsize("<" + fmt)
        return v

    if b[:2] != b"tm":
        return ["no tm"]
    o = 2
    (three,) = take("H")
    length, V, K3 = take("III")
    if three != 3 or length != len(b) or K3 % 3:
        errs.append("header")
    K = K3 // 3
    pos = [take("fff") for _ in range(V)]
    tris = [take("HHH") for _ in range(K)]
    while o % 4:
        if b[o] != 0:
            errs.append("pad")
        o += 1
    fmin = take("ffff")
    fmax = take("ffff")
    scale = take("ffff")
    six = take("iiiiii")
    if six[:5] != (2 * K - 1, 1, 0, 2 * K, 0):
        errs.append("six integers %r" % (six,))
    nodes = [take("HHHHHHi") for _ in range(2 * K)]
    subs = [take("iiHHHHHH") for _ in range(six[5])]
    if take("I") != (0,):
        errs.append("zero after records")
    consts = take("ffff")
    want = struct.unpack("<ffff", struct.pack("<ffff", 0.0001, 1e-8, 0.1, 1e-8))
    if consts != want:
        errs.append("constants")
    if take("II") != (K, 1):
        errs.append("K, 1")
    edges = [take("BBhhh") for _ in range(K)]
    if take("I") != (0,) or o != len(b):
        errs.append("tail")
    if nodes[-1] != (0,) * 7:
        errs.append("last node not zero")

    # Leaves cover every kept triangle once; boxes are even/odd and hold their triangle.
    leaves = [0] * K
    for n in nodes[:-1]:
        lo, hi, data = n[0:3], n[3:6], n[6]
        for a in range(3):
            if lo[a] % 2 or not hi[a] % 2 or hi[a] <= lo[a]:
                errs.append("box parity")
        if data >= 0:
            leaves[data] += 1
            for c in tris[data]:
                for a in range(3):
                    x0 = fmin[a] + lo[a] / scale[a]
                    x1 = fmin[a] + hi[a] / scale[a]
                    if not (x0 - 1e-4 <= pos[c][a] <= x1 + 1e-4):
                        errs.append("box does not hold triangle %d" % data)
    if leaves != [1] * K:
        errs.append("leaves do not cover every triangle once")
    by_rec = [0] * K
    for s in subs:
        root, size = s[0], s[1]
        if size > 128 and len(subs) > 1:
            errs.append("record over 128 nodes")
        for i in range(root, root + size):
            if nodes[i][6] >= 0:
                by_rec[nodes[i][6]] += 1
    if by_rec != [1] * K:
        errs.append("records do not cover every leaf once")

    def normal(t):
        A, B, C = (pos[i] for i in t)
        e1 = [B[k] - A[k] for k in range(3)]
        e2 = [C[k] - A[k] for k in range(3)]
        n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
        l = math.sqrt(sum(x * x for x in n))
        return [x / l for x in n] if l else n

    users = {}
    for i, t in enumerate(tris):
        for e in range(3):
            users.setdefault(tuple(sorted((t[e], t[(e + 1) % 3]))), []).append(i)
    for i, t in enumerate(tris):
        flag, zero, *codes = edges[i]
        if zero != 0 or flag & 0xF8 != 0x40:
            errs.append("edge flag byte")
        n = normal(t)
        for e in range(3):
            others = [j for j in users[tuple(sorted((t[e], t[(e + 1) % 3])))] if j != i]
            if not others:
                if codes[e] != 0x7FFF:
                    errs.append("open edge code")
                continue
            n2 = normal(tris[others[0]])
            d = max(-1.0, min(1.0, sum(n[k] * n2[k] for k in range(3))))
            want = abs((math.pi / 2 - math.asin(d)) * 32768 / (2 * math.pi))
            if abs(abs(codes[e]) - want) > 0.51:
                errs.append("edge code %d, want %.2f" % (codes[e], want))
            if (codes[e] < 0) != bool(flag >> e & 1):
                errs.append("sign and flag bit disagree")
    return errs


bad = False
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        errs = check(f.read())
    for e in sorted(set(errs)):
        print(path + ": " + e)
        bad = True
sys.exit(1 if bad else 0)
