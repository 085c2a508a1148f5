#!/usr/bin/python3
"""Tests of check_layer_links.py over a tiny project of four modules compiled with g++:
each row adds one probe to a clean tree and says what the check must answer."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check_layer_links.py")

LAYERS = """\
low:
mid:  low
side: low
high: low mid
"""

# A clean tree: high uses mid and low, mid uses low; low's header also declares a
# function of high's (the way a misplaced declaration looks), which nothing calls yet.
CLEAN = {
    "low/low.h": "#pragma once\nint lowFn();\nint highFn();\n"
                 "template <class T> T twice(T v) { return v + v; }\n",
    "low/low.cpp": '#include "low/low.h"\nint lowFn() { return 1; }\n',
    "mid/mid.cpp": '#include "low/low.h"\nint midFn() { return lowFn() + 1; }\n',
    "side/side.cpp": '#include "low/low.h"\nint sideFn() { return lowFn() + 2; }\n',
    "high/high.cpp": '#include "low/low.h"\nint midFn();\n'
                     "int highFn() { return midFn() + twice(lowFn()); }\n",
}

# name, files added or replaced, unity batches (module dir -> sources), objects the
# list names but the tree lacks, whether the check passes, texts its output must hold
CASES = [
    ("a clean tree", {}, {}, [], True,
     ["0 use(s)", "every symbol the 4 objects of 4 modules use"]),
    ("a call up through a header declared low", {
        "low/up.cpp": '#include "low/low.h"\nint lowUp() { return highFn(); }\n',
    }, {}, [], False,
     ["src/low/up.cpp:2: low uses `highFn()`, defined in high (src/high/high.cpp:3)", "1 use(s)"]),
    ("a call into a module the row does not list", {
        "mid/sideways.cpp": "int sideFn();\nint midSide() { return sideFn(); }\n",
    }, {}, [], False,
     ["src/mid/sideways.cpp:2: mid uses `sideFn()`, defined in side", "1 use(s)"]),
    ("a call up to a template instantiated above, whose copy there is weak", {
        # low reaches for twice<int> without instantiating it; only high defines it
        "low/use.cpp": '#include "low/low.h"\nextern template int twice<int>(int);\n'
                       "int lowTwice() { return twice(3); }\n",
        "high/inst.cpp": '#include "low/low.h"\ntemplate int twice<int>(int);\n',
    }, {}, [], False,
     ["src/low/use.cpp:2: low uses `int twice<int>(int)`, defined in high", "1 use(s)"]),
    ("a module's own weak copy is its own, though one above has one too", {
        "low/use.cpp": '#include "low/low.h"\nextern template int twice<int>(int);\n'
                       "int lowTwice() { return twice(3); }\n",
        "low/inst.cpp": '#include "low/low.h"\ntemplate int twice<int>(int);\n',
        "mid/twice.cpp": '#include "low/low.h"\nint midTwice() { return twice(4) + twice(5L); }\n',
    }, {}, [], True, ["0 use(s)"]),
    ("an object the build names but that was not built", {}, {},
     ["CMakeFiles/ov_mid.dir/src/mid/gone.cpp.o"], False,
     ["CMakeFiles/ov_mid.dir/src/mid/gone.cpp.o: the build names this object but it was not built"]),
    ("a unity batch that mixes modules", {}, {"mixed": ["mid/mid.cpp", "side/side.cpp"]}, [], False,
     ["one object mixes modules: mid side"]),
    ("two modules using each other are counted", {
        "low/up.cpp": '#include "low/low.h"\nint lowUp() { return highFn(); }\n',
    }, {}, [], False, ["1 pair(s) of modules using each other: high <-> low"]),
]


def build(root, files, unity, missing):
    """Writes the project and its build tree; returns the tree."""
    with open(os.path.join(root, "LAYERS"), "w") as f:
        f.write(LAYERS)
    for rel, text in files.items():
        p = os.path.join(root, "src", rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "w") as f:
            f.write(text)
    tree = os.path.join(root, "build")
    objs = []
    batched = {s for srcs in unity.values() for s in srcs}
    for rel in sorted(files):
        if not rel.endswith(".cpp") or rel in batched:
            continue
        obj = os.path.join(tree, "CMakeFiles", "ov_" + rel.split("/")[0] + ".dir", "src", rel + ".o")
        os.makedirs(os.path.dirname(obj), exist_ok=True)
        subprocess.run(["g++", "-std=c++20", "-c", "-I", os.path.join(root, "src"),
                        os.path.join(root, "src", rel), "-o", obj], check=True)
        objs.append(obj)
    for name, srcs in unity.items():
        cxx = os.path.join(tree, "CMakeFiles", "ov_" + name + ".dir", "Unity", "unity_0_cxx.cxx")
        os.makedirs(os.path.dirname(cxx), exist_ok=True)
        with open(cxx, "w") as f:
            for s in srcs:
                f.write(f'#include "{os.path.join(root, "src", s)}"\n')
        subprocess.run(["g++", "-std=c++20", "-c", "-I", os.path.join(root, "src"), cxx, "-o", cxx + ".o"],
                       check=True)
        objs.append(cxx + ".o")
    os.makedirs(tree, exist_ok=True)
    with open(os.path.join(tree, "layer_objects.txt"), "w") as f:
        for o in objs + [os.path.join(tree, m) for m in missing]:
            f.write(o + "\n")
    return tree


class LayerLinks(unittest.TestCase):
    def test_probes(self):
        for name, extra, unity, missing, passes, texts in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                tree = build(root, {**CLEAN, **extra}, unity, missing)
                run = subprocess.run([sys.executable, CHECK, tree, root], capture_output=True, text=True)
                self.assertEqual(run.returncode == 0, passes, run.stdout + run.stderr)
                for t in texts:
                    self.assertIn(t, run.stdout)

    def test_a_tree_without_its_object_list_fails(self):
        with tempfile.TemporaryDirectory() as root:
            tree = build(root, CLEAN, {}, [])
            os.remove(os.path.join(tree, "layer_objects.txt"))
            run = subprocess.run([sys.executable, CHECK, tree, root], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertIn("has no layer_objects.txt", run.stdout)


if __name__ == "__main__":
    unittest.main()
