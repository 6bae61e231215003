#!/usr/bin/env python3
"""A run that skips a door line, or counts one by a level that is no number, says so on
standard error with the caller log and the line, and still ends with 0; its transcript ends
with what became of every door line and the files it wrote."""
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

LOG = "<board>/BBS/MWORK/CALLERS.LOG"

# door text in the log, minutes, what the summary says of it, the warning's words (None: no
# warning). The call's lines: the separator is line 0, the door lines are 3, 5, 7, ...
DOORS = [
    ("CHESS", 4, "CHESS: counted, 4 minutes", None),
    ("MISSING DOOR", 5, "MISSING DOOR: not counted: not on DOORS.MNU",
     '"MISSING DOOR" not counted: not on DOORS.MNU'),
    ("SYSOP SHELL", 6,
     "SYSOP SHELL: not counted: DOORS.MNU line 7: its level is above the security level",
     '"SYSOP SHELL" not counted: DOORS.MNU line 7: its level is above the security level'),
    ("BBS CRASH", 7,
     'BBS CRASH: counted, 7 minutes',
     '"BBS CRASH" counted: DOORS.MNU line 6: the level "x2" is no number (read as 0)'),
    ("..\\BBS\\NODE2\\FILES9.BAT", 8,
     '..\\BBS\\NODE2\\FILES9.BAT: not counted: the menu FILES.MNU has no line with its key "9"',
     '"..\\BBS\\NODE2\\FILES9.BAT" not counted: the menu FILES.MNU has no line with its key "9"'),
]


class SkippedDoors(unittest.TestCase):
    def test_each_reason_is_a_warning_and_the_summary_tells_every_door_line(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        menu = root / "BBS" / "NODE1" / "NWORK" / "DOORS.MNU"
        menu.write_bytes(menu.read_bytes().replace(b"E,BBS CRASH,CRASH.BAT,20",
                                                   b"E,BBS CRASH,CRASH.BAT,x2"))
        board = e2e.board_module()
        e2e.append_call(root, board.call(1, "NEW CALLER", 20 * 60,
                                         [(text, minutes) for text, minutes, _, _ in DOORS])[1:])
        run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, run.returncode, run)
        e2e.assert_transcript(self, run)

        warnings = e2e.steady_text(run.stderr, root).splitlines()
        expected = [(3 + 2 * n, words) for n, (_, _, _, words) in enumerate(DOORS) if words]
        self.assertEqual(len(expected), len(warnings), run)
        for (line, words), warning in zip(expected, warnings):
            self.assertTrue(warning.startswith(
                "korvel: warning: %s: line %d of the latest call: %s" % (LOG, line, words)),
                warning)
        # A batch door started from another node's directory is looked up in this node's menus.
        self.assertTrue(warnings[-1].endswith(
            '; the door\'s path "..\\BBS\\NODE2" is another node\'s (NodePath is '
            '"..\\BBS\\NODE1")'), warnings[-1])

        summary = e2e.steady_text(run.screen, root).splitlines()
        start = summary.index("Summary: 5 door lines in the call, 2 counted")
        told = summary[start + 1:start + 1 + len(DOORS)]
        for (_, _, said, _), line in zip(DOORS, told):
            self.assertTrue(line.startswith("  " + said), (line, said))
        self.assertEqual(["Written: KORVEL.DAT",
                          "Written: KORVEL1.CNT",
                          "Written: ..\\BBS\\DISPLAY\\DOORS.BBS",
                          "Written: ..\\BBS\\DISPLAY\\DOORS.ANS"],
                         summary[start + 1 + len(DOORS):], run)

    def test_what_the_check_warns_of_in_the_files_a_run_reads_is_a_warning(self):
        def lf_menu(root):
            menu = root / "BBS" / "NODE1" / "NWORK" / "MESSAGE.MNU"
            menu.write_bytes(menu.read_bytes().replace(b"\r\n", b"\n"))
            return [("..\\BBS\\NODE1\\MESS3.BAT", 5)]

        def headless_menu(root):
            menu = root / "BBS" / "NODE1" / "NWORK" / "DOORS.MNU"
            menu.write_bytes(menu.read_bytes().split(b"\r\n", 1)[1])
            return [("TRADE WARS 2002", 5)]

        def lf_in_the_log(root):
            return [("CHESS\nReturned from door at 20:03", 5)]

        # board change (giving the call's doors), the file, the warning after "<file>: "
        cases = [
            ("a menu with LF line ends", lf_menu, "BBS/NODE1/NWORK/MESSAGE.MNU",
             "line 1: the header line holds a bare LF line end: the board and korvel end a line "
             'at a CR only, so they read "Message menu" and "R,Read messages,10" as one line'),
            ("a menu without its header", headless_menu, "BBS/NODE1/NWORK/DOORS.MNU",
             'line 1: "A,CHESS,CHESS.BAT,20" looks like a door line, but a menu\'s first line is '
             "its header, which the board and korvel skip: the door on it is never found"),
            ("a bare LF in the call", lf_in_the_log, "BBS/MWORK/CALLERS.LOG",
             "line 3 of the latest call holds a bare LF line end: the board and korvel end a "
             'line at a CR only, so they read "Executed door: CHESS" and "Returned from door at '
             '20:03 at 20:02." as one line'),
        ]
        for what, change, path, words in cases:
            with self.subTest(case=what):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                doors = change(root)
                e2e.append_call(root, e2e.board_module().call(1, "NEW CALLER", 20 * 60,
                                                              doors)[1:])
                run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
                self.assertEqual(0, run.returncode, run)
                e2e.check_failure_line(self, run, e2e.host_path(root / path), warns=True)
                self.assertIn("korvel: warning: <board>/%s: %s" % (path, words),
                              e2e.steady_text(run.stderr, root).splitlines(), run)

    def test_a_board_without_a_caller_log_warns_and_ends_with_0(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        (root / "BBS" / "MWORK" / "CALLERS.LOG").unlink()
        run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, run.returncode, run)
        self.assertEqual(["korvel: warning: Error opening file: ..\\BBS\\MWORK\\CALLERS.LOG!: "
                          "%s: %s; no call is counted" % (LOG, e2e.host_reason_missing())],
                         e2e.steady_text(run.stderr, root).splitlines(), run)


if __name__ == "__main__":
    e2e.main()
