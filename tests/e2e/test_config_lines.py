#!/usr/bin/env python3
"""The configuration file's line ends: the same configuration written with CR LF (as DOS
editors write it), LF alone (as Linux editors do) or CR alone gives the same run on the sample
board: the same screen, exit code and files, byte for byte. The settings of lines 6 to 8 differ
from their defaults, so a line that was read wrong would show."""
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

CONFIG = ("KORVEL", "KORVEL.1")
LINE_ENDS = [("LF", b"\n"), ("CR", b"\r")]


def sysop_settings(root):
    """The sample board with a security level of 10, doors old after 3 days and purged after
    5 (the expected files of tests/e2e/expected/sysop-settings)."""
    e2e.make_board(root)
    for number, text in ((6, "10"), (7, "3"), (8, "5")):
        e2e.set_config_line(root, 1, number, text)


def wrong_node_path(root):
    e2e.make_board(root)
    e2e.set_config_line(root, 1, 4, "..\\BBS\\NODE9")


def with_line_ends(root, end):
    path = root.joinpath(*CONFIG)
    path.write_bytes(path.read_bytes().replace(b"\r\n", end))


def run_on(test, board, end=None):
    """The run and every file of the board afterwards but the configuration file."""
    root = e2e.new_scratch(test)
    board(root)
    if end is not None:
        with_line_ends(root, end)
    run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
    files = e2e.snapshot(root)
    del files["/".join(CONFIG)]
    return run, files


class ConfigLineEnds(unittest.TestCase):
    def test_every_kind_of_line_end_gives_the_same_run(self):
        for case, board, code in (("complete run", sysop_settings, 0),
                                  ("configuration error", wrong_node_path, 1)):
            with self.subTest(case=case):
                crlf, crlf_files = run_on(self, board)
                self.assertEqual(code, crlf.returncode, crlf)
                for name, end in LINE_ENDS:
                    with self.subTest(case=case, line_ends=name):
                        run, files = run_on(self, board, end)
                        self.assertEqual(crlf.returncode, run.returncode, run)
                        self.assertEqual(crlf.screen, run.screen)
                        self.assertEqual(crlf_files, files)

    def test_an_lf_configuration_gives_the_sysop_settings_expected(self):
        root = e2e.new_scratch(self)
        sysop_settings(root)
        with_line_ends(root, b"\n")
        run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, run.returncode, run)
        e2e.check_expected(self, "sysop-settings/screen-1.txt", run.screen.encode())
        e2e.check_expected(self, "sysop-settings/KORVEL.DAT",
                           (root / "KORVEL" / "KORVEL.DAT").read_bytes())
        for bulletin in ("DOORS.BBS", "DOORS.ANS"):
            e2e.check_expected(self, "sysop-settings/" + bulletin,
                               (root / "BBS" / "DISPLAY" / bulletin).read_bytes())


if __name__ == "__main__":
    e2e.main()
