#!/usr/bin/python3
"""Checks the module layering of LAYERS at link level, as check_layers.py checks includes.

Reads the symbols (nm) of every object of the modules' libraries in a build tree and fails
when an object of one module uses a symbol that only modules its LAYERS row does not list
define. The objects are those the build names in BUILD_TREE/layer_objects.txt (one path a
line, written by cmake/modules.cmake at configure time); an object named there but not
built fails the check. Each object belongs to the module of its sources (the longest
LAYERS row that is a folder prefix of the source's path under src/); a unity batch that
mixes modules fails too, as its objects could not be told apart.

Every definition owns a symbol, strong (nm kinds T, D, B, R, u) or weak (W, V): a template
explicitly instantiated in a module is emitted weak, and a lower module that calls it
without its own copy would not link without the higher one. The weak copies of inline
functions and templates that a module's own objects emit are its own definitions, so a
module that uses a header's inline code finds it defined in itself. Every symbol that an
object of src/ defines is judged; those of libraries outside src/ (the C++ library,
third-party libraries) are not. A failure prints the source file that
names the symbol (in a unity batch: the batch's file that names it), the symbol, and the
module that defines it with its defining file. The last line counts the uses against
LAYERS and the pairs of modules that use each other.
Usage: check_layer_links.py BUILD_TREE [PROJECT_ROOT]
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_layers import module_of, read_layers  # noqa: E402

DEFINED = set("TDBRWVu")  # (u: GNU unique, the static locals of inline code)
UNDEFINED = set("Uwv")  # a weak reference still reaches for its symbol
UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"')
OBJECT_LIST = "layer_objects.txt"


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
        if kind in UNDEFINED:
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


def listed_objects(tree):
    """The module objects the build names, or None when the tree has no list."""
    path = os.path.join(tree, OBJECT_LIST)
    if not os.path.exists(path):
        return None
    objs = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line:
            objs.append(os.path.normpath(line if os.path.isabs(line) else os.path.join(tree, line)))
    return sorted(set(objs))


def main():
    tree = os.path.abspath(sys.argv[1])
    root = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), ".."))
    rows, order = read_layers(os.path.join(root, "LAYERS"))
    objs = listed_objects(tree)
    if objs is None:
        print(f"layer links: {tree} has no {OBJECT_LIST} (configure the tree with this project's cmake)")
        return 1
    problems = []
    missing = [o for o in objs if not os.path.exists(o)]
    for o in missing:
        problems.append(f"{os.path.relpath(o, tree)}: the build names this object but it was not built "
                        f"(build the tree first)")
    info = []  # (object, module, sources, defined, undefined)
    for o in objs:
        if o in missing:
            continue
        srcs = [s for s in sources_of(o, root) if module_of(s, rows)]
        if not srcs:
            continue  # the empty stand-in of a module without sources
        mods = {module_of(s, rows) for s in srcs}
        if len(mods) > 1:
            problems.append(f"{os.path.relpath(o, tree)}: one object mixes modules: {' '.join(sorted(mods))}")
            continue
        d, u = symbols(o)
        info.append((o, mods.pop(), srcs, d, u))
    home = {}  # symbol -> {module: sources of the first object defining it}
    for o, mod, srcs, d, _ in info:
        for s in d:
            home.setdefault(s, {}).setdefault(mod, srcs)
    rank = {m: i for i, m in enumerate(order)}
    uses = []
    edges = set()  # (module, module whose symbol it uses), every use across modules
    for o, mod, srcs, _, u in info:
        allowed = rows[mod][0] | {mod}
        for s in sorted(u):
            owners = home.get(s)
            if not owners:
                continue  # not defined in src/ (a library's)
            if mod not in owners:
                edges.add((mod, min(owners, key=rank.get)))
            if any(m in allowed for m in owners):
                continue
            up = min(owners, key=rank.get)
            uses.append((mod, srcs, s, up, owners[up]))
    pretty = demangle(sorted({s for _, _, s, _, _ in uses}))
    for mod, srcs, s, up, dsrcs in uses:
        p = pretty.get(s, s)
        problems.append(f"{where(root, srcs, p)}: {mod} uses `{p}`, defined in {up} "
                        f"({where(root, dsrcs, p)}), which LAYERS:{rows[mod][1]} does not let it use")
    two_way = sorted({tuple(sorted(p)) for p in edges if (p[1], p[0]) in edges})
    for p in problems:
        print(p)
    filepairs = {(where(root, srcs, pretty.get(s, s)).split(":")[0], where(root, d, pretty.get(s, s)).split(":")[0])
                 for _, srcs, s, _, d in uses}
    print(f"layer links: {len(uses)} use(s) of {len({s for _, _, s, _, _ in uses})} symbol(s) defined only in "
          f"modules the user's row does not list, by {len(filepairs)} pair(s) of files; "
          f"{len(two_way)} pair(s) of modules using each other{': ' if two_way else ''}"
          f"{', '.join(a + ' <-> ' + b for a, b in two_way)}")
    if problems:
        return 1
    mods = {m for _, m, _, _, _ in info}
    judged = sum(1 for _, _, _, _, u in info for s in u if s in home)
    print(f"layer links: every symbol the {len(info)} objects of {len(mods)} modules use is defined in "
          f"their own module or one their row lists ({judged} uses of the {len(home)} symbols src/ defines)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
