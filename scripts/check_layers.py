#!/usr/bin/python3
"""Checks the module layering written down in LAYERS.

Reads every non-test source under src/ (tests: *_test.cpp and the test helpers, whose
names hold "test"), takes its #include "..." lines, and fails with the file, the line
and the rule broken when one names a module its module's row does not allow. Also
fails when a module folder has no row. Usage: check_layers.py [PROJECT_ROOT]
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(path):
    rows, order = {}, []
    for num, raw in enumerate(open(path, encoding="utf-8"), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        if ":" not in line:
            sys.exit(f"{path}:{num}: a row is \"module: modules it may include\"")
        name, allowed = line.split(":", 1)
        name = name.strip()
        if name in rows:
            sys.exit(f"{path}:{num}: {name} has two rows")
        rows[name] = (set(allowed.split()), num)
        order.append(name)
    for name, (allowed, num) in rows.items():
        for m in allowed:
            if m not in rows:
                sys.exit(f"{path}:{num}: {name} may include {m}, which has no row")
    return rows, order


def module_of(rel, modules):
    """The module of a path under src/: the longest row that is a folder prefix."""
    best = None
    for m in modules:
        if rel.startswith(m + "/") and (best is None or len(m) > len(best)):
            best = m
    return best


def is_test(name):
    return "test" in name


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    src = os.path.join(root, "src")
    layers = os.path.join(root, "LAYERS")
    rows, _ = read_layers(layers)
    problems = []
    folders = set()
    for d, dirs, files in os.walk(src):
        dirs.sort()
        for f in sorted(files):
            if not f.endswith((".h", ".cpp")):
                continue
            path = os.path.join(d, f)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            if "/" not in rel:
                continue
            mod = module_of(rel, rows)
            if mod is None:
                folders.add(rel.split("/")[0])
                continue
            if is_test(f):
                continue
            allowed = rows[mod][0]
            for num, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if os.path.exists(os.path.join(src, target)):
                    trel = target
                elif os.path.exists(os.path.join(d, target)):
                    trel = os.path.relpath(os.path.join(d, target), src).replace(os.sep, "/")
                else:
                    continue  # not one of ours (a library's or a generated header)
                tmod = module_of(trel, rows)
                if tmod is None or tmod == mod or tmod in allowed:
                    continue
                problems.append(f"src/{rel}:{num}: {mod} may not include {tmod} (\"{target}\"): "
                                f"LAYERS:{rows[mod][1]} lets {mod} include only: {' '.join(sorted(allowed)) or 'nothing'}")
    for f in sorted(folders):
        problems.append(f"src/{f}/: a module folder without its row in LAYERS")
    for p in problems:
        print(p)
    if problems:
        print(f"layers: {len(problems)} include(s) break LAYERS")
        return 1
    print(f"layers: every include of the {len(rows)} modules keeps to LAYERS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
