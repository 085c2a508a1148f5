#!/usr/bin/python3
"""Checks the World tile's layers at link level, as check_layers.py checks their includes.

Reads the symbols (nm) of every object of the tile's module libraries in a build tree
(CMakeFiles/ov_tile*.dir, single sources or unity batches) and fails when an object of
one layer uses a symbol that only a tile layer its LAYERS row does not list defines: it
prints the source file (in a unity batch: the batch's file that names the symbol), the
symbol and the layer that defines it, with the defining file. A unity batch that mixes
layers fails too (its objects could not be told apart). Also prints the count of such
uses and the pairs of layers that use each other.
Usage: check_layer_links.py BUILD_TREE [PROJECT_ROOT]
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import module_of, read_layers  # noqa: E402

TILE = "world/tile"
DEFINED = set("TDBRWVuiGS")
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"')


def sources_of(obj, root):
    """The sources (paths under src/) an object was compiled from."""
    if "/Unity/" in obj:
        cxx = obj[:-2] if obj.endswith(".o") else obj
        out = []
        for line in open(cxx, encoding="utf-8"):
            m = UNITY_INCLUDE.match(line)
            if m:
                out.append(os.path.relpath(m.group(1), os.path.join(root, "src")).replace(os.sep, "/"))
        return out
    m = re.search(r"\.dir/(?:.*?/)?src/(.*)\.o$", obj)
    return [m.group(1)] if m else []


def symbols(obj):
    out = subprocess.run(["nm", "-P", "-g", obj], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED:
            defined.add(name)
    return defined, undefined


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return dict(zip(names, out.splitlines()))


def short_name(pretty):
    """The unqualified function or variable name of a demangled symbol."""
    head = re.sub(r"\[abi:[^]]*\]", "", pretty.split("(", 1)[0])
    head = re.sub(r"<[^<>]*>", "", head)
    return re.split(r"::|\s", head)[-1]


def where(root, srcs, pretty):
    """The first source of the list (with its line) that names the symbol, a line that
    only declares it (a prototype ending in ";") counting only where no other does."""
    name = short_name(pretty)
    pat = re.compile(r"\b" + re.escape(name) + r"\b")
    proto = re.compile(r"^\s*[\w:][\w:<>,*&\s]*[\s*&]" + re.escape(name) + r"\s*\([^;{]*\)\s*;")
    first = None
    for s in srcs:
        try:
            for num, line in enumerate(open(os.path.join(root, "src", s), encoding="utf-8", errors="replace"), 1):
                if pat.search(line):
                    if not proto.match(line):
                        return f"src/{s}:{num}"
                    first = first or f"src/{s}:{num}"
        except OSError:
            pass
    return first or (f"src/{srcs[0]}" if srcs else "?")


def main():
    tree = os.path.abspath(sys.argv[1])
    root = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), ".."))
    rows, order = read_layers(os.path.join(root, "LAYERS"))
    layers = [m for m in order if m.startswith(TILE + "/")]
    allowed = {m: {a for a in rows[m][0] if a.startswith(TILE + "/")} | {m} for m in layers}
    objs = []
    # The objects the build names now (not those an older layout left in the tree).
    listed = subprocess.run(["ninja", "-C", tree, "-t", "targets", "all"], capture_output=True, text=True)
    for line in sorted(listed.stdout.splitlines()):
        m = re.match(r"(CMakeFiles/(ov_tile(?:_[a-z0-9]+)?\.dir)/[^:]*\.o):", line)
        if m and not m.group(2).endswith("_lib.dir") and os.path.exists(os.path.join(tree, m.group(1))):
            objs.append((os.path.join(tree, m.group(1)), m.group(2)))
    if not objs:
        print(f"layer links: no tile objects in {tree} (build the tree first)")
        return 1
    problems = []
    info = []  # (object, layer, sources, defined, undefined)
    for o, d in objs:
        srcs = [s for s in sources_of(o, root) if s.startswith(TILE + "/")]
        if not srcs:
            continue  # the empty stand-in of a folder without sources
        mods = {module_of(s, rows) for s in srcs}
        target = TILE + "/" + d[len("ov_tile_"):-len(".dir")] if d != "ov_tile.dir" else TILE
        if target in rows and target != TILE and mods != {target}:
            problems.append(f"{os.path.relpath(o, tree)}: holds {' '.join(sorted(mods))}, not {target}")
            continue
        mods.discard(TILE)  # the folder's root holds only the tests' helpers
        if len(mods) > 1:
            problems.append(f"{os.path.relpath(o, tree)}: one unity batch mixes layers: {' '.join(sorted(mods))}")
            continue
        if not mods:
            continue
        d, u = symbols(o)
        info.append((o, mods.pop(), srcs, d, u))
    home = {}  # symbol -> {layer: sources of the defining object}
    for o, layer, srcs, d, _ in info:
        for s in d:
            home.setdefault(s, {}).setdefault(layer, srcs)
    uses = []
    edges = set()  # (layer, layer whose symbol it uses), every use across layers
    for o, layer, srcs, _, u in info:
        for s in sorted(u):
            owners = home.get(s)
            if owners and layer not in owners:
                edges.add((layer, min(owners, key=layers.index)))
            if not owners or any(l in allowed[layer] for l in owners):
                continue
            up = min(owners, key=layers.index)
            uses.append((layer, srcs, s, up, owners[up]))
    pretty = demangle(sorted({s for _, _, s, _, _ in uses}))
    pairs = set()
    for layer, srcs, s, up, dsrcs in uses:
        p = pretty.get(s, s)
        problems.append(f"{where(root, srcs, p)}: {layer} uses `{p}`, defined in {up} "
                        f"({where(root, dsrcs, p)}), which LAYERS:{rows[layer][1]} does not let it use")
        pairs.add((layer, up))
    two_way = sorted({tuple(sorted(p)) for p in edges if (p[1], p[0]) in edges})
    for p in problems:
        print(p)
    filepairs = {(where(root, srcs, pretty.get(s, s)).split(":")[0], where(root, d, pretty.get(s, s)).split(":")[0])
                 for _, srcs, s, _, d in uses}
    print(f"layer links: {len(uses)} use(s) of {len({s for _, _, s, _, _ in uses})} symbol(s) only a layer above "
          f"defines, by {len(filepairs)} pair(s) of files; "
          f"{len(two_way)} pair(s) of layers using each other{': ' if two_way else ''}"
          f"{', '.join(a + ' <-> ' + b for a, b in two_way)}")
    if problems:
        return 1
    print(f"layer links: every symbol the {len(info)} objects of {len(layers)} tile layers use is defined at or below them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
