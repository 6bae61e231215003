#!/usr/bin/env python3
"""Shows a KORVEL.DAT as one line per 52-byte record, for checking an expected file:

    tests/e2e/show_door_data.py tests/e2e/expected/sample-node1/KORVEL.DAT
"""
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

if __name__ == "__main__":
    for path in sys.argv[1:]:
        print(path)
        for number, text in enumerate(e2e.records(open(path, "rb").read())):
            print("%4d  %s" % (number, text))
