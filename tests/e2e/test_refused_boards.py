#!/usr/bin/env python3
"""Boards a run refuses before it writes anything: a KORVEL.DAT larger than any board's (a
sparse file of 2^40 bytes, one record past the bound), a configuration line that holds a
control byte, and bulletin names that meet in one file or lose their extensions to the cut of
a DOS name. Each run ends on its error screen with exit code 1 and one standard error line,
leaves every file as it was, and the check says the same in a short report; a report on many
records of one kind lists a few and counts the rest."""
import datetime
import hashlib
import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402
import test_check  # noqa: E402

RECORD = 52
MOST_RECORDS = 1499985
OPEN_FAILED = "ERROR: Unable to open Door Data File"
ASCII_CREATE_FAILED = "ERROR: Unable to create ASCII Bulletin!"


def files_of(root):
    """Every file under root: its size and a digest of its first 64 KiB (a sparse KORVEL.DAT
    of a terabyte is not read whole)."""
    files = {}
    for path in sorted(root.rglob("*")):
        if path.is_file():
            with open(path, "rb") as f:
                files[str(path.relative_to(root))] = (path.stat().st_size,
                                                      hashlib.sha256(f.read(65536)).hexdigest())
    return files


def door_data_of_size(size):
    def prepare(root):
        os.truncate(root / "KORVEL" / "KORVEL.DAT", size)
    return prepare


def raw_config_line(node, number, text):
    def prepare(root):
        path = root / "KORVEL" / ("KORVEL.%d" % node)
        lines = path.read_bytes().split(b"\r\n")
        lines[number - 1] = text
        path.write_bytes(b"\r\n".join(lines))
    return prepare


def long_node_path(root):
    """Node 2 (display word 1, its own DISPLAY directory) in a directory whose path makes
    NodePath 62 characters long: "DOORS.BBS" there is 80, cut to "DOORS.BB"."""
    name = "N" * (62 - len("..\\BBS\\"))
    os.rename(root / "BBS" / "NODE2", root / "BBS" / name)
    raw_config_line(2, 4, ("..\\BBS\\" + name).encode())(root)


def bulletins_linked(hard):
    """The ANSI bulletin a link to the ASCII one, as a sysop may make it to show one file."""
    def prepare(root):
        display = root / "BBS" / "DISPLAY"
        (display / "DOORS.BBS").write_bytes(b"@CLS@\r\n")
        if hard:
            os.link(display / "DOORS.BBS", display / "DOORS.ANS")
        else:
            os.symlink("DOORS.BBS", display / "DOORS.ANS")
    return prepare


# name, board change, configuration file, screen message, a phrase of the standard error line
# after the message, and the start and a phrase of a line of the check's report.
CASES = [
    ("KORVEL.DAT of 2^40 bytes", door_data_of_size(1 << 40), "KORVEL.1", OPEN_FAILED,
     "KORVEL.DAT: holds more than the 1,499,985 records (99,999 pages of 15)",
     "error KORVEL.DAT:", "21144454380 records (1099511627776 bytes), more than the 1,499,985"),
    ("KORVEL.DAT one record past the bound", door_data_of_size((MOST_RECORDS + 1) * RECORD),
     "KORVEL.1", OPEN_FAILED, "that a board's bulletins can list",
     "error KORVEL.DAT:", "1499986 records"),
    ("NUL after the bulletin name", raw_config_line(1, 5, b"DOORS\x00XYZ"), "KORVEL.1",
     "Configuration line 5 holds a control character", "KORVEL.1: byte 0x00 at column 6",
     "error config line 5:", "holds a control character (byte 0x00 at column 6)"),
    ("bulletin name longer than the cut", raw_config_line(1, 5, b"D" * 70), "KORVEL.1",
     ASCII_CREATE_FAILED, "are longer than the 79 characters a DOS name may have: both would be "
     "the one file \"..\\BBS\\DISPLAY\\" + "D" * 64 + "\"",
     "error bulletins:", "both would be the one file"),
    ("62-character NodePath with display word 1", long_node_path, "KORVEL.2",
     ASCII_CREATE_FAILED, "DISPLAY\\DOORS.BB\" and ",
     "error bulletins:", "which the board never shows"),
    ("the ANSI bulletin a symbolic link to the ASCII one", bulletins_linked(False), "KORVEL.1",
     ASCII_CREATE_FAILED, "are one file", "error bulletins:", "are one file"),
    ("the ANSI bulletin a hard link to the ASCII one", bulletins_linked(True), "KORVEL.1",
     ASCII_CREATE_FAILED, "are one file", "error bulletins:", "are one file"),
]

# Control bytes in each line a run reads; line 2 is read for nothing and let be, and so is a
# tab anywhere.
CONTROL_LINES = [
    (1, b"The \x1b[1mBoard", 5), (3, b"..\\BBS\x7f", 7), (4, b"..\\BBS\\NODE1\x0c", 13),
    (5, b"DO\x01RS", 3), (6, b"50\x1f", 3), (7, b"\x02", 1), (8, b"1\x085", 2),
    (9, b"/var/www/do\x01ors.html", 12),
]


class RefusedBoards(unittest.TestCase):
    def refused(self, prepare, config, message, detail, check_start, check_phrase,
                *args):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        prepare(root)
        before = files_of(root)
        run = e2e.run_korvel(root / "KORVEL", *(args or (config,)))
        self.assertEqual(1, run.returncode, run)
        self.assertIn(message, run.lines(), run)
        e2e.check_failure_line(self, run, message)
        self.assertIn("korvel: " + message + ": ", run.stderr, run)
        self.assertIn(detail, run.stderr, run)
        self.assertEqual(before, files_of(root), "nothing is written")
        check = test_check.run_check(root / "KORVEL", config)
        self.assertEqual(1, check.returncode, check)
        self.assertIsNotNone(test_check.finding(check, check_start, check_phrase), check)
        self.assertIn('"%s" (exit code 1)' % message, check.lines()[-1], check)
        self.assertLess(len(check.text), 20000, "the report stays short")
        self.assertEqual(before, files_of(root), "the check writes nothing")

    def test_cases(self):
        for name, prepare, config, message, detail, start, phrase in CASES:
            with self.subTest(case=name):
                self.refused(prepare, config, message, detail, start, phrase)

    def test_bulletins_only_refuses_a_file_beyond_the_bound(self):
        self.refused(door_data_of_size(1 << 40), "KORVEL.1", OPEN_FAILED,
                     "KORVEL.DAT: holds more than", "error KORVEL.DAT:", "more than the",
                     "--bulletins", "KORVEL.1")

    def test_control_bytes_in_each_line(self):
        for number, text, column in CONTROL_LINES:
            with self.subTest(line=number):
                message = "Configuration line %d holds a control character" % number
                detail = "KORVEL.1: byte 0x%02X at column %d" % (text[column - 1], column)
                self.refused(raw_config_line(1, number, text), "KORVEL.1", message, detail,
                             "error config line %d:" % number, "holds a control character")

    def test_line_2_and_tabs_are_let_be(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        raw_config_line(1, 2, b"Node\x00 1\x1b")(root)
        raw_config_line(1, 1, b"The\tSample Board")(root)
        check = test_check.run_check(root / "KORVEL", "KORVEL.1")
        self.assertIsNotNone(test_check.finding(check, "note config line 2:",
                                                "nothing reads this line"), check)
        run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, run.returncode, run)
        self.assertEqual(0, check.returncode, check)

    def test_the_report_counts_records_of_one_kind(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        board = e2e.board_module()
        long_ago = datetime.date.fromisoformat(e2e.TODAY) - datetime.timedelta(days=40)
        with open(root / "KORVEL" / "KORVEL.DAT", "ab") as data:
            for n in range(500):
                data.write(board.door_record("GONE %d" % n, 1, long_ago, 5))
        check = test_check.run_check(root / "KORVEL", "KORVEL.1")
        purged = [line for line in check.lines() if line.startswith("note record ")
                  and ": purged (PurgeDays 15)" in line]
        self.assertEqual(10, len(purged), check)
        # The sample board's own record past purging is the first of them.
        self.assertIsNotNone(test_check.finding(
            check, "note KORVEL.DAT:", "and 491 more records purged (the first 10 are listed "
            "above)"), check)
        self.assertIsNotNone(test_check.finding(check, "ok KORVEL.DAT:", "501 purged"), check)


if __name__ == "__main__":
    e2e.main()
