#!/usr/bin/env python3
"""korvel --check on boards whose mistakes lie where the latest call does not reach, or that a
run makes without a word: every line of every menu a node's lookups read, a byte order mark, a
batch door of another node's path, a call appended with LF line ends behind a big log. Each
board has its exit code and the warning on the line concerned; no line of a report stands in
it twice."""
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402
import test_check  # noqa: E402

NWORK = ("BBS", "NODE1", "NWORK")
BOM = b"\xef\xbb\xbf"


def menu_path(root, name):
    return root.joinpath(*NWORK, name)


def append_menu_line(name, line):
    def prepare(root):
        with open(menu_path(root, name), "ab") as menu:
            menu.write(line)
    return prepare


def replace_in_menu(name, old, new):
    def prepare(root):
        path = menu_path(root, name)
        data = path.read_bytes()
        assert old in data, (name, old)
        path.write_bytes(data.replace(old, new, 1))
    return prepare


def without_header(name):
    def prepare(root):
        path = menu_path(root, name)
        path.write_bytes(path.read_bytes().split(b"\r\n", 1)[1])
    return prepare


def bom_config(root):
    path = root / "KORVEL" / "KORVEL.1"
    path.write_bytes(BOM + path.read_bytes())


def call(*doors):
    """A call of node 1 that runs the doors, each for eight minutes."""
    lines = ["Node 1 logon: ALICE at 10:00."]
    for n, door in enumerate(doors):
        lines += ["Executed door: %s at 1%d:01." % (door, n), "Returned from door at 1%d:09." % n]
    return lambda root: e2e.append_call(root, lines + ["Logoff at 11:50."])


def door_after_separator(root):
    e2e.append_call(root, ["Executed door: CHESS at 10:01.", "Returned from door at 10:09.",
                           "Logoff at 10:10."])


def other_nodes_call(root):
    # Node 3's call, its batch door spelling node 3's path, as long as node 1's.
    e2e.append_call(root, ["Node 3 logon: ALICE at 10:00.",
                           r"Executed door: ..\BBS\NODE3\MESS3.BAT at 10:01.",
                           "Returned from door at 10:09.", "Logoff at 10:10."])


def lf_call_behind_a_big_log(root):
    log = root / "BBS" / "MWORK" / "CALLERS.LOG"
    calls = []
    while sum(map(len, calls)) < 70000:
        calls.append(("*" * 40 + "\r\nNode 1 logon: BOB at 09:00.\r\nLogoff at 09:05.\r\n")
                     .encode("cp437"))
    with open(log, "ab") as out:
        out.write(b"".join(calls))
        # `echo >> CALLERS.LOG`, line by line.
        out.write(b"*" * 40 + b"\nNode 1 logon: ALICE at 10:00.\n"
                  b"Executed door: CHESS at 10:01.\nReturned from door at 10:09.\n")


# name, board change, exit code, findings as (start of the line, a phrase it holds), lines that
# must not be there as (start, phrase).
CASES = [
    ("a level of letter Os in MESSAGE.MNU, the call elsewhere",
     [append_menu_line("MESSAGE.MNU", b"4,QWK Networking,1OO\r\n"), call("CHESS")], 2,
     [("warning MESSAGE.MNU line 5:", "the level \"1OO\" is no number (read as 0)"),
      ("ok door line 2:", "\"CHESS\", 8 minutes (10:01 to 10:09): counted")], []),
    ("a level of a letter O in DOORS.MNU, the call elsewhere",
     [append_menu_line("DOORS.MNU", b"E,USURPER,USURP.BAT,4O\r\n"), call("CHESS")], 2,
     [("warning DOORS.MNU line 8:", "the level \"4O\" is no number (read as 0)")], []),
    ("a level no number on the line the call reaches, said once",
     [replace_in_menu("DOORS.MNU", b"A,CHESS,CHESS.BAT,20\r\n", b"A,CHESS,CHESS.BAT,2O\r\n"),
      call("CHESS")], 2,
     [("warning door line 2:", "the level \"2O\" is no number (read as 0)")],
     [("warning DOORS.MNU line 2:", "the level")]),
    ("a bare LF in FILES.MNU",
     [replace_in_menu("FILES.MNU", b"L,List files,10\r\n", b"L,List files,10\n"), call("CHESS")],
     2, [("warning FILES.MNU line 2:", "holds a bare LF line end")], []),
    ("a name with a space in DOORS.MNU, the call elsewhere",
     [replace_in_menu("DOORS.MNU", b"D,SOLAR REALMS,", b"D,SOLAR REALMS ,"), call("CHESS")], 2,
     [("warning DOORS.MNU line 5:", "the name \"SOLAR REALMS \" has spaces at its start or end")],
     []),
    ("a name that differs from another in case",
     [append_menu_line("DOORS.MNU", b"F,Chess,CHESS2.BAT,20\r\n"), call("CHESS")], 2,
     [("warning DOORS.MNU line 8:", "the name \"Chess\" differs from \"CHESS\" on line 2 only in "
                                    "case or spaces")], []),
    ("door lines after a Ctrl-Z",
     [replace_in_menu("DOORS.MNU", b"S,SYSOP SHELL", b"\x1aS,SYSOP SHELL"), call("CHESS")], 2,
     [("warning DOORS.MNU line 7:", "a Ctrl-Z ends the menu's text here for the board and "
                                    "korvel: 1 line after it")], []),
    ("a key given twice in MESSAGE.MNU",
     [append_menu_line("MESSAGE.MNU", b"3,QWK Door,20\r\n"), call("CHESS")], 2,
     [("warning MESSAGE.MNU line 5:", "the key \"3\" is given on line 4 already")], []),
    ("FILES.MNU without its header line", [without_header("FILES.MNU"), call("CHESS")], 2,
     [("warning FILES.MNU line 1:", "\"L,List files,10\" looks like a door line")], []),
    ("a configuration with a byte order mark", [bom_config], 2,
     [("warning config line 1:", "starts with a UTF-8 byte order mark (EF BB BF)"),
      ("warning config line 1:", "the callers' bulletin headers read "
                                 "\"\u2229\u2557\u2510The Sample Zelkor Board\"")], []),
    ("DOORS.MNU with a byte order mark",
     [replace_in_menu("DOORS.MNU", b"Zelkor", BOM + b"Zelkor"), call("CHESS")], 2,
     [("warning DOORS.MNU line 1:", "the menu's header reads \"\u2229\u2557\u2510Zelkor")], []),
    ("another node's call", [other_nodes_call], 2,
     [("warning door line 2:", "the door's path \"..\\BBS\\NODE3\" is another node's "
                               "(NodePath is \"..\\BBS\\NODE1\")"),
      ("warning door line 2:", "so this node's menus decide, and the door counts")], []),
    ("a call appended with LF line ends behind a log of 70 KiB", [lf_call_behind_a_big_log], 2,
     [("warning CALLERS.LOG:", "its lines end with bare LFs")],
     [("warning call:", "the log ends with a separator")]),
    ("a door line right after the separator", [door_after_separator], 2,
     [("warning door line 1:", "not counted: the first line after the separator is never "
                               "examined")], [("ok door line 1:", "")]),
]


def node1_call_of_node2s_menu(root):
    e2e.append_call(root, ["Node 1 logon: ALICE at 10:00.",
                           r"Executed door: ..\BBS\NODE1\MESS3.BAT at 10:01.",
                           "Returned from door at 10:09.", "Logoff at 10:10."])


# Boards checked with another node's configuration: name, configuration, board change, exit
# code, findings, lines that must not be there.
OTHER_NODE_CASES = [
    ("node 2's configuration for node 1's call", "KORVEL.2", [node1_call_of_node2s_menu], 2,
     [("warning door line 2:", "the door's path \"..\\BBS\\NODE1\" is another node's "
                               "(NodePath is \"..\\BBS\\NODE2\")"),
      ("ok door line 2:", "(menu description \"Offline Mail Door\")")], []),
]


def all_cases():
    """Every board with the configuration it is checked with."""
    return ([(name, "KORVEL.1") + tuple(rest) for name, *rest in CASES] +
            [tuple(case) for case in OTHER_NODE_CASES])


def prepare_all(steps):
    def prepare(root):
        for step in steps:
            step(root)
    return prepare


class MenuCheck(unittest.TestCase):
    def test_cases(self):
        for name, config, steps, code, findings, absent in all_cases():
            with self.subTest(case=name):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                prepare_all(steps)(root)
                check = test_check.run_check(root / "KORVEL", config)
                self.assertEqual(code, check.returncode, check)
                self.assertEqual("", check.stderr, check)
                self.assertIn("a run would complete", check.lines()[-1], check)
                for start, phrase in findings:
                    self.assertIsNotNone(test_check.finding(check, start, phrase),
                                         "no line %r with %r in\n%r" % (start, phrase, check))
                for start, phrase in absent:
                    self.assertIsNone(test_check.finding(check, start, phrase), check)
                lines = check.lines()
                self.assertEqual(len(lines), len(set(lines)), check)

    def test_a_run_that_meets_the_line_says_it_in_the_checks_words(self):
        # name, board change, the check's line (start), what the run's line says before the
        # words, the words both give
        cases = [
            ("a menu line appended with an LF",
             [append_menu_line("DOORS.MNU", b"X,SYSOP CHAT,CHAT.BAT,200\n"), call("SYSOP CHAT")],
             "warning DOORS.MNU line 8:", "DOORS.MNU: line 8: ",
             "ends with a bare LF, no CR: the board and korvel end a line at a CR only, "
             "so the LF is read as a character of the line \"X,SYSOP CHAT,CHAT.BAT,200\""),
            ("a menu without its header line", [without_header("DOORS.MNU"), call("CHESS")],
             "warning DOORS.MNU line 1:", "DOORS.MNU: line 1: ",
             "\"A,CHESS,CHESS.BAT,20\" looks like a door line, but a menu's first line "
             "is its header, which the board and korvel skip: the door on it is never found"),
            ("a level no number",
             [replace_in_menu("DOORS.MNU", b"A,CHESS,CHESS.BAT,20\r\n",
                              b"A,CHESS,CHESS.BAT,2O\r\n"), call("CHESS")],
             "warning door line 2:", "\"CHESS\" counted: ", "DOORS.MNU line 2: the level \"2O\" is no number (read as 0)"),
        ]
        for name, steps, start, before, words in cases:
            with self.subTest(case=name):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                prepare_all(steps)(root)
                check = test_check.run_check(root / "KORVEL", "KORVEL.1")
                self.assertIsNotNone(test_check.finding(check, start + " " + words, ""), check)
                run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
                self.assertEqual(0, run.returncode, run)
                self.assertIn(before + words, run.stderr, run)

    def test_the_sample_board_has_no_menu_warning(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        check = test_check.run_check(root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, check.returncode, check)
        self.assertFalse([line for line in check.lines() if ".MNU line" in line
                          and line.startswith("warning")], check)


if __name__ == "__main__":
    e2e.main()
