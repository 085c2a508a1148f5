#!/usr/bin/python3
"""Checks the module layering written down in LAYERS.

Reads every non-test source under src/ (tests: *_test.cpp and the test helpers,
*_test_util.h, *_test_env.h and test_*.h; a production file may hold "test" in its name
and is read like any other), takes its #include "..." lines, and fails with the file, the line
and the rule broken when one names a module its module's row does not allow. Also
fails when a module folder has no row, and when the rows do not form layers: a row that
reaches itself through the rows it lists, directly or through others, is named with one
such cycle (each row with its line), and a row that lists one written below it is named
too (the rows are written from the floor up). Usage: check_layers.py [PROJECT_ROOT]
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


def cycles(rows):
    """The rows that reach themselves, as a list of groups (each a list of rows that all
    reach each other, in LAYERS order) with the shortest cycle through the group's first
    row, that row at both ends."""
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(v):  # Tarjan's strongly connected components, iterative
        work = [(v, iter(sorted(rows[v][0])))]
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        while work:
            node, edges = work[-1]
            for w in edges:
                if w not in index:
                    index[w] = low[w] = len(index)
                    stack.append(w)
                    on.add(w)
                    work.append((w, iter(sorted(rows[w][0]))))
                    break
                if w in on:
                    low[node] = min(low[node], index[w])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    group = []
                    while True:
                        w = stack.pop()
                        on.discard(w)
                        group.append(w)
                        if w == node:
                            break
                    if len(group) > 1 or node in rows[node][0]:
                        groups.append(group)

    for v in rows:
        if v not in index:
            visit(v)
    out = []
    for group in groups:
        group.sort(key=lambda m: rows[m][1])
        inside = set(group)
        start = group[0]
        came = {start: None}
        queue = [start]
        end = None
        while queue and end is None:  # breadth first: the shortest way back to start
            nxt = []
            for v in queue:
                for w in sorted(rows[v][0] & inside, key=lambda m: rows[m][1]):
                    if w == start:
                        end = v
                        break
                    if w not in came:
                        came[w] = v
                        nxt.append(w)
                if end is not None:
                    break
            queue = nxt
        path = [start]
        v = end
        while v is not None and v != start:
            path.append(v)
            v = came[v]
        path = [start] + list(reversed(path[1:])) + [start]
        out.append((group, path))
    return out


def mutual_pairs(rows):
    """Pairs of rows that each list the other."""
    return sorted({tuple(sorted((a, b))) for a in rows for b in rows[a][0] if a in rows[b][0] and a != b})


def module_of(rel, modules):
    """The module of a path under src/: the longest row that is a folder prefix."""
    best = None
    for m in modules:
        if rel.startswith(m + "/") and (best is None or len(m) > len(best)):
            best = m
    return best


TEST_NAME = re.compile(r"(_test\.cpp|_test_util\.h|_test_env\.h)$|^test_.*\.h$")


def is_test(name):
    """Whether a file name is one a test or a test helper bears."""
    return TEST_NAME.search(name) is not None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    src = os.path.join(root, "src")
    layers = os.path.join(root, "LAYERS")
    rows, order = read_layers(layers)
    problems = []
    folders = set()
    checked = includes = 0  # the production files judged, and their includes of src/ headers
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
            checked += 1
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
                includes += 1
                tmod = module_of(trel, rows)
                if tmod is None or tmod == mod or tmod in allowed:
                    continue
                problems.append(f"src/{rel}:{num}: {mod} may not include {tmod} (\"{target}\"): "
                                f"LAYERS:{rows[mod][1]} lets {mod} include only: {' '.join(sorted(allowed)) or 'nothing'}")
    for f in sorted(folders):
        problems.append(f"src/{f}/: a module folder without its row in LAYERS")
    for group, path in cycles(rows):
        problems.append(f"LAYERS: a cycle through {len(group)} row(s): "
                        + " -> ".join(f"{m} (LAYERS:{rows[m][1]})" for m in path)
                        + f"; the rows that reach each other: {' '.join(group)}. Break it: move what both "
                        "sides use down to a row both list, or let the lower side declare a hook that "
                        "app/wiring.cpp fills")
    for name in order:
        for m in sorted(rows[name][0], key=lambda r: rows[r][1]):
            if rows[m][1] > rows[name][1]:
                problems.append(f"LAYERS:{rows[name][1]}: {name} lists {m}, which is written below it "
                                f"(LAYERS:{rows[m][1]}): a row lists only rows above it")
    for a, b in mutual_pairs(rows):
        problems.append(f"LAYERS: {a} (LAYERS:{rows[a][1]}) and {b} (LAYERS:{rows[b][1]}) list each other")
    for p in problems:
        print(p)
    if problems:
        print(f"layers: {len(problems)} problem(s) with LAYERS")
        return 1
    print(f"layers: the {len(rows)} rows form layers, and every include keeps to them "
          f"({includes} includes of the program's headers in {checked} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
