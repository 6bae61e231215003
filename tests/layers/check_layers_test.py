#!/usr/bin/env python3
"""scripts/check-layers.py on small made-up trees: each include either passes or is reported on
its own line, in src/ and in tests/.

    check_layers_test.py --script scripts/check-layers.py
"""
import argparse
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None

# A tree where every layer has a source and a header, each test folder a test, a fixture
# beside the tests of usage and share, and the test helpers a header.
FILES = ["src/app/entry.cpp", "src/check/report.h", "src/bulletin/pass.h", "src/usage/scan.h",
         "src/bbs/menu.h", "src/run/state.h", "src/share/text_file.h", "src/share/text_file.cpp",
         "src/platform/files.h", "src/platform/linux/files_linux.cpp",
         "tests/share/text_file_test.cpp", "tests/share/share_fixture.h",
         "tests/usage/scan_test.cpp", "tests/usage/usage_fixture.h",
         "tests/platform/files_test.cpp", "tests/support/scratch.h", "tests/e2e/helper.h"]

# (file, line added to it, what the script must say of it; None: nothing)
CASES = [
    # The program's own layers.
    ("src/app/entry.cpp", '#include "check/report.h"', None),
    ("src/share/text_file.cpp", '#include "platform/files.h"', None),
    ("src/share/text_file.cpp", '#include "check/report.h"',
     "src/share includes check/report.h of the higher layer src/check"),
    ("src/run/state.h", '#include "bbs/menu.h"',
     "src/run includes bbs/menu.h of the higher layer src/bbs"),
    ("src/share/text_file.cpp", '#include "share/../check/report.h"', "climbs out of its layer"),
    ("src/share/text_file.cpp", '#include "../check/report.h"', "climbs out of its layer"),
    ("src/share/text_file.cpp", '#include "text_file.h"', "which is in no layer"),
    ("src/share/text_file.cpp", "#include <unistd.h>", "a host header outside src/platform"),
    ("src/platform/linux/files_linux.cpp", "#include <unistd.h>", None),
    # The tests, held to the layer they test.
    ("tests/usage/scan_test.cpp", '#include "usage/scan.h"', None),
    ("tests/usage/scan_test.cpp", '#include "share/text_file.h"', None),
    ("tests/usage/scan_test.cpp", '#include "usage_fixture.h"', None),
    ("tests/usage/scan_test.cpp", '#include "share/share_fixture.h"', None),
    ("tests/usage/scan_test.cpp", '#include "support/scratch.h"', None),
    ("tests/usage/scan_test.cpp", "#include <unistd.h>", None),
    ("tests/usage/scan_test.cpp", '#include "bulletin/pass.h"',
     "tests/usage includes bulletin/pass.h of the higher layer bulletin"),
    ("tests/share/text_file_test.cpp", '#include "usage/usage_fixture.h"',
     "tests/share includes usage/usage_fixture.h of the higher layer usage"),
    ("tests/share/text_file_test.cpp", '#include "usage_fixture.h"',
     "in no test helper and not beside it"),
    ("tests/share/text_file_test.cpp", '#include "e2e/helper.h"',
     "in no test helper and not beside it"),
    ("tests/share/text_file_test.cpp", '#include "support/../usage/usage_fixture.h"',
     "climbs out of its layer"),
    ("tests/platform/files_test.cpp", '#include "share/text_file.h"',
     "tests/platform includes share/text_file.h of the higher layer share"),
    ("tests/support/scratch.h", '#include "platform/files.h"', None),
    ("tests/support/scratch.h", '#include "share/text_file.h"',
     "tests/support includes share/text_file.h of the higher layer share"),
]


def run(root: pathlib.Path):
    done = subprocess.run([sys.executable, SCRIPT, str(root)], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def make_tree(self, folder: pathlib.Path):
        for name in FILES:
            path = folder / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("// nothing\n")

    def test_a_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            self.make_tree(root)
            code, output = run(root)
            self.assertEqual(code, 0, output)

    def test_each_include(self):
        for name, line, fault in CASES:
            with self.subTest(file=name, line=line), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                self.make_tree(root)
                with open(root / name, "a") as out:
                    out.write(line + "\n")
                code, output = run(root)
                if fault is None:
                    self.assertEqual(code, 0, output)
                else:
                    self.assertEqual(code, 1, output)
                    faults = [f for f in output.splitlines() if "include(s) break" not in f]
                    self.assertEqual(len(faults), 1, output)
                    self.assertIn(f"{name}:2: ", faults[0])
                    self.assertIn(fault, faults[0])


def main():
    global SCRIPT
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True, help="scripts/check-layers.py")
    args, rest = parser.parse_known_args()
    SCRIPT = args.script
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
