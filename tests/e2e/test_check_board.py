#!/usr/bin/env python3
"""korvel --check <ConfigFile>...: every node of a board at once. Each node's report under a
header line naming its configuration file, as the check of that file alone gives it; then the
board's summary (which nodes share which KORVEL.DAT, NodePath, menus and bulletins) and one
result line whose exit code is the worst of all: 1 (a run would fail) over 2 (warnings) over 0.
A single configuration file gives its report alone, as ever."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402
import test_check  # noqa: E402

HEADER = "=== node "
BOARD = "=== the board: "


def sections(check):
    """The nodes' reports, each a list of lines after its header, and the board's lines."""
    nodes, board, current = [], None, None
    for line in check.lines():
        if line.startswith(HEADER):
            current = [line]
            nodes.append(current)
        elif line.startswith(BOARD):
            board = current = []
        elif current is not None:
            current.append(line)
    return nodes, board


def node2_shares_node1s_path(root):
    # Node 1's configuration copied for node 2, line 4 not changed.
    e2e.set_config_line(root, 2, 4, "..\\BBS\\NODE1")


def node2_path_wrong(root):
    e2e.set_config_line(root, 2, 4, "..\\BBS\\NODE9")


def node1_security_level_empty(root):
    e2e.set_config_line(root, 1, 6, "")


def menu_line_with_lf_looked_up_twice(root):
    # `echo >>` to both nodes' DOORS.MNU, and a call that looks the door up twice: the bare LF
    # is said once for each menu.
    for node in ("NODE1", "NODE2"):
        with open(root.joinpath("BBS", node, "NWORK", "DOORS.MNU"), "ab") as menu:
            menu.write(b"X,SYSOP CHAT,CHAT.BAT,200\n")
    e2e.append_call(root, ["Node 1 logon: ALICE at 10:00.", "Executed door: SYSOP CHAT at 10:01.",
                           "Returned from door at 10:09.", "Executed door: SYSOP CHAT at 10:11.",
                           "Returned from door at 10:19.", "Logoff at 10:20."])


def both_nodes_one_display(root):
    # Node 2's record names NodePath's display directory: pointed at MainBbsPath's instead, the
    # two nodes write the same bulletins.
    path = root / "BBS" / "NODE2" / "DISPLAY"
    for entry in path.iterdir():
        entry.unlink()
    path.rmdir()
    path.symlink_to(root / "BBS" / "DISPLAY")


# name, board change, exit codes of the nodes (KORVEL.1, KORVEL.2), the check's exit code,
# lines of the board's summary as (start, phrase), the phrase of the last result line.
CASES = [
    ("the sample board", None, (0, 0), 0,
     [("ok board:", "counted into by \"KORVEL.1\" and \"KORVEL.2\""),
      ("ok board:", "\"KORVEL.1\": NodePath \"..\\BBS\\NODE1\""),
      ("ok board:", "\"KORVEL.2\": NodePath \"..\\BBS\\NODE2\""),
      ("ok board:", "as its batch-file doors name it: the NodePath of \"KORVEL.1\"")],
     "a run would complete on \"KORVEL.1\" and \"KORVEL.2\"; the check's own exit code 0"),
    ("two nodes with one NodePath", node2_shares_node1s_path, (0, 0), 2,
     [("warning board:", "\"KORVEL.1\" and \"KORVEL.2\" have the same NodePath"),
      ("ok board:", "menus in "), ("ok board:", "written by \"KORVEL.1\" and \"KORVEL.2\"")],
     "the check's own exit code 2"),
    ("one node would fail", node2_path_wrong, (0, 1), 1,
     [("ok board:", "\"KORVEL.1\": NodePath")],
     "a run would complete on \"KORVEL.1\"; a run would fail on \"KORVEL.2\"; "
     "the check's own exit code 1"),
    ("one node warns", node1_security_level_empty, (2, 0), 2,
     [("ok board:", "counted into by")],
     "a run would complete on \"KORVEL.2\"; a run would complete, with warnings, on "
     "\"KORVEL.1\"; the check's own exit code 2"),
    ("a bare LF met by two lookups", menu_line_with_lf_looked_up_twice, (2, 2), 2,
     [("ok board:", "counted into by"),
      ("note board:", "has no batch-file door that names a node directory")], "the check's own exit code 2"),
    ("two nodes write one bulletin", both_nodes_one_display, (0, 0), 0,
     [("ok board:", "DOORS.BBS\": written by \"KORVEL.1\" and \"KORVEL.2\" from ")],
     "the check's own exit code 0"),
]


OTHER_NODE = " is another node's "


def without_other_node(lines):
    """A node's report without its lines of another node's path and its result line."""
    return [line for line in lines if OTHER_NODE not in line and not line.startswith("result: ")]


class BoardCheck(unittest.TestCase):
    def board(self, prepare):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        if prepare:
            prepare(root)
        return root

    def test_cases(self):
        for name, prepare, codes, code, findings, result in CASES:
            if e2e.runs_windows_host() and prepare is both_nodes_one_display:
                continue  # a symbolic link is no plain thing to make there
            with self.subTest(case=name):
                root = self.board(prepare)
                cwd = root / "KORVEL"
                check = test_check.run_check_of(cwd, ["KORVEL.1", "KORVEL.2"])
                self.assertEqual(code, check.returncode, check)
                nodes, board = sections(check)
                self.assertEqual(2, len(nodes), check)
                self.assertIsNotNone(board, check)
                for number, (report, node_code) in enumerate(zip(nodes, codes), 1):
                    self.assertIn('"KORVEL.%d"' % number, report[0], check)
                    last = report[-1]
                    self.assertTrue(last.startswith("result: "), check)
                    self.assertTrue(last.endswith("the check's own exit code %d" % node_code), check)
                    # No line twice.
                    self.assertEqual(len(set(report)), len(report), check)
                    # "error" only where a run would fail.
                    if any(line.startswith("error ") for line in report):
                        self.assertEqual(1, node_code, check)
                    # Each node's report is its check alone, but for the latest call's batch
                    # doors on a node checked beside it: alone, a warning that the door's path
                    # is another node's; beside that node, a note that the call is its own.
                    alone = test_check.run_check(cwd, "KORVEL.%d" % number)
                    other = [line for line in alone.lines() if OTHER_NODE in line]
                    beside = [line for line in report[1:] if OTHER_NODE in line]
                    self.assertEqual(len(other), len(beside), check)
                    for warned, noted in zip(other, beside):
                        self.assertTrue(warned.startswith("warning door line "), alone)
                        self.assertTrue(noted.startswith("note door line "), check)
                        self.assertIn("checked beside this one", noted, check)
                    if other:
                        self.assertEqual(1 if node_code == 1 else 2, alone.returncode, alone)
                        self.assertEqual(without_other_node(alone.lines()),
                                         without_other_node(report[1:]))
                    else:
                        self.assertEqual(node_code, alone.returncode, alone)
                        self.assertEqual(alone.lines(), report[1:])
                for start, phrase in findings:
                    self.assertTrue(any(line.startswith(start) and phrase in line
                                        for line in board), check)
                self.assertTrue(board[-1].startswith("result: 2 nodes: "), check)
                self.assertIn(result, board[-1], check)

    def test_a_display_directory_closed_to_new_files_is_no_error_while_the_bulletins_are_there(self):
        if e2e.runs_windows_host() or os.geteuid() == 0:
            self.skipTest("a directory's write bit binds neither root nor a Windows host")
        root = self.board(None)
        cwd = root / "KORVEL"
        self.assertEqual(0, e2e.run_korvel(cwd, "KORVEL.1").returncode)
        display = root / "BBS" / "DISPLAY"
        display.chmod(0o555)
        self.addCleanup(display.chmod, 0o755)
        check = test_check.run_check(cwd, "KORVEL.1")
        self.assertEqual(0, check.returncode, check)
        self.assertIsNotNone(test_check.finding(check, "note DISPLAY:",
                                                "this user may not create files in it"), check)
        self.assertFalse(any(line.startswith("error ") for line in check.lines()), check)
        # Without the bulletins, a run must make them there: that is a run that fails.
        for name in ("DOORS.BBS", "DOORS.ANS"):
            display.chmod(0o755)
            (display / name).unlink()
        display.chmod(0o555)
        check = test_check.run_check(cwd, "KORVEL.1")
        self.assertEqual(1, check.returncode, check)
        self.assertIsNotNone(test_check.finding(check, "error DOORS.BBS:", "may not create files"),
                             check)

    def test_korvel_dat_named_beside_the_nodes_is_passed_over(self):
        # `korvel --check KORVEL.*` in the run directory names KORVEL.DAT too.
        root = self.board(None)
        check = test_check.run_check_of(root / "KORVEL", ["KORVEL.1", "KORVEL.2", "KORVEL.DAT"])
        self.assertEqual(0, check.returncode, check)
        nodes, board = sections(check)
        self.assertEqual(2, len(nodes), check)
        self.assertTrue(board[0].startswith('note board: "KORVEL.DAT" is the door data file'), check)

    def test_one_configuration_gives_its_report_alone(self):
        root = self.board(None)
        check = test_check.run_check(root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, check.returncode, check)
        self.assertFalse(any(line.startswith("===") for line in check.lines()), check)
        self.assertFalse(any(line.startswith("ok board:") for line in check.lines()), check)


if __name__ == "__main__":
    e2e.main()
