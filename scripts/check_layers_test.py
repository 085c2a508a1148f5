#!/usr/bin/python3
"""The layering check (check_layers.py) over tiny project trees, one case a row: the
LAYERS text, the sources, and what the check must say. Usage: check_layers_test.py"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layers.py")

FLOOR = "base:\nshell: base\n"
CASES = [
    # (name, LAYERS, {file: text}, exit status, lines the output must hold, texts it must not)
    ("rows in layers and includes that keep to them",
     FLOOR + "hub: base shell\nmods: base shell hub\n",
     {"hub/a.cpp": '#include "shell/s.h"\n', "shell/s.h": '#include "base/b.h"\n', "base/b.h": "",
      "mods/m.cpp": '#include "hub/a.h"\n#include <vector>\n', "hub/a.h": ""},
     0, ["layers: the 4 rows form layers"], ["cycle"]),
    ("an include of a module the row does not list",
     FLOOR + "hub: base shell\nmods: base shell hub\n",
     {"hub/a.cpp": '#include "base/b.h"\n\n#include "mods/m.h"\n', "mods/m.h": "", "base/b.h": ""},
     1, ['src/hub/a.cpp:3: hub may not include mods ("mods/m.h"): LAYERS:3 lets hub include only: base shell'],
     []),
    ("a test source may include anything",
     FLOOR + "hub: base shell\nmods: base shell hub\n",
     {"hub/a_test.cpp": '#include "mods/m.h"\n', "hub/hub_test_util.h": '#include "mods/m.h"\n',
      "hub/hub_test_env.h": '#include "mods/m.h"\n', "hub/test_hub.h": '#include "mods/m.h"\n', "mods/m.h": ""},
     0, [], ["may not include"]),
    ("a production file whose name holds \"test\" keeps to its row",
     FLOOR + "pad: base shell\napp: base shell pad\n",
     {"pad/tester.cpp": '#include "app/routes.h"\n', "pad/tester.h": '#include "app/routes.h"\n',
      "pad/latest.cpp": '#include "app/routes.h"\n', "pad/test_pad.cpp": '#include "app/routes.h"\n',
      "pad/pad_test.h": '#include "app/routes.h"\n', "app/routes.h": ""},
     1, ['src/pad/tester.cpp:1: pad may not include app ("app/routes.h")',
         'src/pad/tester.h:1: pad may not include app ("app/routes.h")',
         'src/pad/latest.cpp:1: pad may not include app', 'src/pad/test_pad.cpp:1: pad may not include app',
         'src/pad/pad_test.h:1: pad may not include app', "layers: 5 problem(s)"], []),
    ("a folder without a row",
     FLOOR,
     {"extra/x.cpp": "", "base/b.h": ""},
     1, ["src/extra/: a module folder without its row in LAYERS"], []),
    ("two rows that list each other",
     FLOOR + "hub: base shell mods\nmods: base shell hub\n",
     {"base/b.h": ""},
     1, ["LAYERS: a cycle through 2 row(s): hub (LAYERS:3) -> mods (LAYERS:4) -> hub (LAYERS:3); "
         "the rows that reach each other: hub mods.",
         "LAYERS: hub (LAYERS:3) and mods (LAYERS:4) list each other"], []),
    ("a cycle through three rows, named from the row that comes first, beside rows in layers",
     FLOOR + "phone: base saves\nhub: base shell\nmods: base hub phone\nsaves: base mods\n",
     {"base/b.h": ""},
     1, ["LAYERS: a cycle through 3 row(s): phone (LAYERS:3) -> saves (LAYERS:6) -> mods (LAYERS:5) -> "
         "phone (LAYERS:3); the rows that reach each other: phone mods saves."],
     ["list each other", "hub (LAYERS"]),
    ("the shortest cycle of a group is named, every row of the group listed",
     FLOOR + "a: base b\nb: base c d\nc: base a\nd: base b\n",
     {"base/b.h": ""},
     1, ["LAYERS: a cycle through 4 row(s): a (LAYERS:3) -> b (LAYERS:4) -> c (LAYERS:5) -> a (LAYERS:3); "
         "the rows that reach each other: a b c d.",
         "LAYERS: b (LAYERS:4) and d (LAYERS:6) list each other"], []),
    ("two cycles apart are two problems",
     FLOOR + "a: base b\nb: a\nc: d\nd: c\n",
     {"base/b.h": ""},
     1, ["a cycle through 2 row(s): a (LAYERS:3) -> b (LAYERS:4) -> a",
         "a cycle through 2 row(s): c (LAYERS:5) -> d (LAYERS:6) -> c", "layers: 6 problem(s)"], []),
    ("a row that lists one written below it, without a cycle",
     FLOOR + "mods: base hub\nhub: base shell\n",
     {"base/b.h": ""},
     1, ["LAYERS:3: mods lists hub, which is written below it (LAYERS:4): a row lists only rows above it"],
     ["cycle"]),
    ("a row that lists itself",
     FLOOR + "hub: base hub\n",
     {"base/b.h": ""},
     1, ["LAYERS: a cycle through 1 row(s): hub (LAYERS:3) -> hub (LAYERS:3)"], []),
    ("a subfolder with a row of its own is a module of its own",
     FLOOR + "phone: base\nphone/social: base phone\n",
     {"phone/p.cpp": '#include "phone/social/s.h"\n', "phone/social/s.h": '#include "phone/p.h"\n', "phone/p.h": ""},
     1, ['src/phone/p.cpp:1: phone may not include phone/social ("phone/social/s.h")'],
     ["src/phone/social/s.h", "cycle"]),
    ("a row naming a module without a row",
     FLOOR + "hub: base nowhere\n",
     {"base/b.h": ""},
     1, ["LAYERS:3: hub may include nowhere, which has no row"], []),
]


class CheckLayersTable(unittest.TestCase):
    def test_cases(self):
        for name, layers, files, status, want, unwanted in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                with open(os.path.join(root, "LAYERS"), "w", encoding="utf-8") as f:
                    f.write(layers)
                for rel, text in files.items():
                    path = os.path.join(root, "src", rel)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
                out = run.stdout + run.stderr
                self.assertEqual(run.returncode, status, out)
                for line in want:
                    self.assertIn(line, out)
                for text in unwanted:
                    self.assertNotIn(text, out)


if __name__ == "__main__":
    unittest.main()
