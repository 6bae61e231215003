#!/usr/bin/env python3
"""Rewrites the expected files of the end-to-end tests from what the built korvel does now,
and the picture of a bulletin page in docs/:

    /usr/bin/python3 tests/e2e/regenerate_expected.py --korvel build/korvel

The expected files say what the program must do. After regenerating, look at every changed
file (git diff; `iconv -f CP437 -t UTF-8` for the bulletins, tests/e2e/show_door_data.py for
KORVEL.DAT) and check it against the layouts before committing it: frame bytes, columns,
page fields, "**OLD**", "<deleted>", the counted doors and their minutes.
"""
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402


def main():
    rest = e2e.take_korvel_argument(sys.argv[1:])
    if rest:
        sys.exit(__doc__)
    e2e.korvel()
    e2e.REGENERATE = True
    import test_ansi_bulletin
    import test_errors
    import test_runs
    suite = unittest.TestSuite()
    loader = unittest.defaultTestLoader
    suite.addTest(loader.loadTestsFromTestCase(test_runs.CompleteRuns))
    suite.addTest(loader.loadTestsFromTestCase(test_errors.ErrorPaths))
    if not unittest.TextTestRunner(verbosity=1).run(suite).wasSuccessful():
        sys.exit("some runs did not go as the cases say; nothing is trustworthy until they do")
    picture = test_ansi_bulletin.render_docs_picture()
    print("wrote %s and the expected files under %s" % (picture, e2e.EXPECTED))


if __name__ == "__main__":
    main()
