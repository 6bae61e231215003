#!/usr/bin/env python3
"""korvel --check <ConfigFile>: the dry run's report and exit code on the sample board and on a
table of broken ones, and that it leaves every file of the board as it was and makes none, also
while another process holds the board's files. The check runs under the boards' fixed date at
the wall clock's own pace, so a check that waited for a busy file would take its minute."""
import os
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402
import test_errors  # noqa: E402

NODE1 = ("BBS", "NODE1")
# The fixed date, with the clock running at its own pace.
FAKETIME = "@%s 12:00:00" % e2e.TODAY
# A check that takes longer than this has waited for something.
QUICK = 10.0


class Check:
    def __init__(self, done, seconds):
        self.returncode = done.returncode
        self.text = e2e.host_lines(done.stdout, "report").decode("cp437")
        self.stderr = e2e.host_lines(done.stderr, "standard error").decode("utf-8", "replace")
        self.seconds = seconds

    def lines(self):
        return self.text.splitlines()

    def __repr__(self):
        return "exit code %d after %.1f s, report:\n%s%s" % (
            self.returncode, self.seconds, self.text, ("stderr:\n" + self.stderr) if self.stderr else "")


def run_check(cwd, config):
    return run_check_of(cwd, [config])


def run_check_of(cwd, configs):
    """The check of one node's configuration file or of several at once."""
    command = e2e.faked_clock(FAKETIME) + e2e.korvel_command()
    command += ["--check"] + list(configs)
    start = time.monotonic()
    done = subprocess.run(command, cwd=str(cwd), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=e2e.child_environment(), timeout=60)
    return Check(done, time.monotonic() - start)


def everything(root):
    """Every file with its digest and every directory and other entry under root."""
    entries = dict(e2e.snapshot(root))
    for path in root.rglob("*"):
        entries.setdefault(str(path.relative_to(root)), "dir" if path.is_dir() else "other")
    return entries


def finding(check, start, phrase):
    """The report's line that starts with `start` and holds `phrase`, or None."""
    for line in check.lines():
        if line.startswith(start) and phrase in line:
            return line
    return None


# ----- broken boards -----------------------------------------------------------------------

def lf_config(root):
    path = root / "KORVEL" / "KORVEL.1"
    path.write_bytes(path.read_bytes().replace(b"\r\n", b"\n"))


def no_door_data(root):
    (root / "KORVEL" / "KORVEL.DAT").unlink()


def no_display(root):
    (root / "BBS" / "DISPLAY").rmdir()


def call_above_level(root):
    e2e.append_call(root, ["Node 1 logon: ALICE at 10:00.", "Executed door: SYSOP SHELL at 10:01.",
                           "Returned from door at 10:09.", "Logoff at 10:10."])


def node_path_spelled_otherwise(root):
    # The log spells the node path "..\BBS\NODE1"; the configuration names the same directory
    # by its absolute path.
    e2e.set_config_line(root, 1, 4, str(root / "BBS" / "NODE1"))


def long_call(root):
    lines = ["Node 1 logon: ALICE at 10:00."]
    lines += ["Read message %d at 10:%02d." % (n, n % 60) for n in range(2, 151)]
    lines += ["Executed door: CHESS at 11:00.", "Returned from door at 11:20.", "Logoff at 11:21."]
    e2e.append_call(root, lines)


def call_with_missing_times(root):
    e2e.append_call(root, ["Node 1 logon: ALICE at 10:00.", "Executed door: CHESS at 10:01.",
                           "Returned from door", "Executed door: TRADE WARS 2002 at 10:30."])


def door_after_separator(root):
    e2e.append_call(root, ["Executed door: CHESS at 10:01.", "Returned from door at 10:09.",
                           "Logoff at 10:10."])


DOORS_MNU = NODE1 + ("NWORK", "DOORS.MNU")


def call_of(door):
    def prepare(root):
        e2e.append_call(root, ["Node 1 logon: ALICE at 10:00.", "Executed door: %s at 10:01." % door,
                               "Returned from door at 10:09.", "Logoff at 10:10."])
    return prepare


def menu_line_appended_with_lf(root):
    # `echo X,SYSOP CHAT,CHAT.BAT,200 >> DOORS.MNU`: the level's text ends with the LF.
    with open(root.joinpath(*DOORS_MNU), "ab") as menu:
        menu.write(b"X,SYSOP CHAT,CHAT.BAT,200\n")


def menu_level(text):
    def prepare(root):
        path = root.joinpath(*DOORS_MNU)
        path.write_bytes(path.read_bytes().replace(b"A,CHESS,CHESS.BAT,20\r\n",
                                                   b"A,CHESS,CHESS.BAT," + text + b"\r\n"))
    return prepare


def lf_menu(root):
    path = root.joinpath(*DOORS_MNU)
    path.write_bytes(path.read_bytes().replace(b"\r\n", b"\n"))


def headerless_menu(root):
    path = root.joinpath(*DOORS_MNU)
    path.write_bytes(path.read_bytes().split(b"\r\n", 1)[1])


def spaced_menu_name(root):
    path = root.joinpath(*DOORS_MNU)
    path.write_bytes(path.read_bytes().replace(b"A,CHESS,", b"A,CHESS ,"))


def lf_caller_log(root):
    path = root / "BBS" / "MWORK" / "CALLERS.LOG"
    path.write_bytes(path.read_bytes().replace(b"\r\n", b"\n"))


def unreadable_node_record(root):
    path = root.joinpath(*NODE1, "NODE.DAT")
    if os.geteuid() != 0:
        path.chmod(0)
        return lambda: path.chmod(0o644)
    # Root reads any file whatever its permissions: a FIFO is no file to read instead.
    path.unlink()
    os.mkfifo(path)
    return None


def current_directory(root):
    folder = root / "KORVEL"
    return e2e.windows_name(folder) if e2e.runs_windows_host() else str(folder)


UNREADABLE_NODE = ("this user may not read it" if os.geteuid() != 0
                   else "no plain file")

# name, board change, region another process holds (path, offset, length), exit code,
# findings as (start of the line, a phrase it holds; a callable phrase takes the board root),
# the message of the result line.
CASES = [
    ("sample board", None, None, 0,
     [("ok door line 3:", "counted: MAIN.MNU line 3"), ("ok door line 5:", "counted: DOORS.MNU line 3"),
      ("ok record 1:", "updates it from 88 uses"), ("ok record 3:", "new record in the first deleted slot"),
      ("note record 4:", "shows **OLD**"), ("note record 5:", "purged (PurgeDays 15)")],
     "a run would complete and write both bulletins (exit code 0)"),
    ("LF configuration", lf_config, None, 0,
     [("note config:", "LF line ends: read as line ends"), ("ok config line 6:", "SecurityLevel 50")],
     "a run would complete"),
    ("no KORVEL.DAT", no_door_data, None, 0,
     [("note KORVEL.DAT:", "a run in this directory would start a new door data file there"),
      ("note KORVEL.DAT:", current_directory), ("ok record 0:", "new record at the end")],
     "a run would complete"),
    ("no DISPLAY directory", no_display, None, 1,
     [("error DISPLAY:", "not there"), ("error DOORS.BBS:", "a directory on the way to it is missing")],
     "\"ERROR: Unable to create ASCII Bulletin!\""),
    ("door above the level", call_above_level, None, 0,
     [("note door line 2:", "not counted: DOORS.MNU line 7"),
      ("note door line 2:", "its level is above the security level (level 255 above the security level 50)")],
     "a run would complete"),
    ("door at the security level", test_errors.both(menu_level(b"50"), call_of("CHESS")), None, 0,
     [("ok door line 2:", "counted: DOORS.MNU line 2 \"A,CHESS,CHESS.BAT,50\": level 50 within "
                          "the security level 50")],
     "a run would complete"),
    # The door goes uncounted without a word from a run: the batch name is cut at NodePath's
    # length, and here nothing of it is left.
    ("node path spelled otherwise", node_path_spelled_otherwise, None, 2,
     [("warning door line 3:", "not counted: a batch-file door with nothing after its menu word"),
      ("warning door line 3:", "the log spells the node path \"..\\BBS\\NODE1\" where NodePath is")],
     "a run would complete"),
    ("call of 153 lines", long_call, None, 2,
     [("ok call:", "153 lines"), ("warning call:", "lines past 150 are not read"),
      ("warning door line 151:", "\"CHESS\": not counted: it is past line 150")],
     "a run would complete"),
    ("door lines without an end time", call_with_missing_times, None, 2,
     [("ok door line 2:", "\"CHESS\", 839 minutes (10:01 to m doo): counted"),
      ("warning door line 2:", "no HH:MM time on the next line"),
      ("ok door line 4:", "1 minute (the door line ends the call: no end time): counted")],
     "a run would complete"),
    # The line after the separator is never examined: the door on it counts nowhere.
    ("door line right after the separator", door_after_separator, None, 2,
     [("warning door line 1:", "not counted: the first line after the separator is never examined"),
      ("ok KORVEL.DAT:", "after a run: 7 records on 1 page, 0 updated or added")],
     "a run would complete"),
    ("unreadable NODE.DAT", unreadable_node_record, None, 1,
     [("error NODE.DAT:", UNREADABLE_NODE)], "\"ERROR Opening NODE.DAT!\""),
    # A file or region held by another process is waited for, however long the check saw it
    # held: a warning with the holder, and the run's message only for a minute's hold.
    ("caller log locked by another node", None, (("BBS", "MWORK", "CALLERS.LOG"), 0, 999999999), 2,
     [("warning CALLERS.LOG:", "busy: process "),
      ("warning CALLERS.LOG:", "a run waits up to a minute for it to be let go, and only if it is "
                               "still held then ends with \"Read error: ..\\BBS\\MWORK\\CALLERS.LOG!\"")],
     "a run would complete"),
    ("record locked by another node", None, (("KORVEL", "KORVEL.DAT"), 20, 52), 2,
     [("warning KORVEL.DAT:", "busy: process "), ("warning KORVEL.DAT:", "holds a lock on bytes 20 to 71"),
      ("warning KORVEL.DAT:", "seen held for all of the check's")],
     "a run would complete"),
    # The last byte of the last record's region (the sample's 7 records: bytes 6 to 57).
    ("last record's region locked by another node", None, (("KORVEL", "KORVEL.DAT"), 57, 1), 2,
     [("warning KORVEL.DAT:", "busy: process "), ("warning KORVEL.DAT:", "holds a lock on bytes 57 to 57")],
     "a run would complete"),
    # The last byte of the region of the record a run adds at the end (record 7: bytes 7 to 58).
    ("added record's region locked by another node", None, (("KORVEL", "KORVEL.DAT"), 58, 1), 2,
     [("warning KORVEL.DAT:", "busy: process "), ("warning KORVEL.DAT:", "holds a lock on bytes 58 to 58"),
      ("warning KORVEL.DAT:", "where a run locks bytes 0 to 58")],
     "a run would complete"),
    ("node record locked by another node", None, (NODE1 + ("NODE.DAT",), 0, 256), 2,
     [("warning NODE.DAT:", "busy: process "),
      ("warning NODE.DAT:", "then shows \"ERROR Reading NODE.DAT!\"")], "a run would complete"),
    # What a run does without a word, and very likely not as the sysop meant: exit code 2.
    ("menu line appended with an LF", test_errors.both(menu_line_appended_with_lf, call_of("SYSOP CHAT")),
     None, 2,
     [("ok door line 2:", "\"SYSOP CHAT\", 8 minutes (10:01 to 10:09): counted"),
      ("warning DOORS.MNU line 8:", "ends with a bare LF, no CR"),
      ("warning door line 2:", "the level \"200\\x0A\" is no number (read as 0): the board "
                               "and korvel read it so, and the door counts")],
     "a run would complete"),
    ("menu level with a trailing space", test_errors.both(menu_level(b"100 "), call_of("CHESS")), None, 2,
     [("warning door line 2:", "the level \"100 \" is no number (read as 0): the board and "
                               "korvel read it so, and the door counts")], "a run would complete"),
    ("menu level with a letter O", test_errors.both(menu_level(b"3O"), call_of("CHESS")), None, 2,
     [("warning door line 2:", "the level \"3O\" is no number (read as 0)")], "a run would complete"),
    ("menu of LF lines", test_errors.both(lf_menu, call_of("CHESS")), None, 2,
     [("warning DOORS.MNU line 1:", "the header line holds a bare LF line end"),
      ("warning door line 2:", "not on DOORS.MNU")], "a run would complete"),
    ("menu without its header line", test_errors.both(headerless_menu, call_of("CHESS")), None, 2,
     [("warning DOORS.MNU line 1:", "\"A,CHESS,CHESS.BAT,20\" looks like a door line")],
     "a run would complete"),
    ("menu name with a space", test_errors.both(spaced_menu_name, call_of("CHESS")), None, 2,
     [("warning door line 2:", "a line names \"CHESS \", with spaces that are part of the name")],
     "a run would complete"),
    ("caller log of LF lines", lf_caller_log, None, 2,
     [("warning CALLERS.LOG:", "its lines end with bare LFs")], "a run would complete"),
]

# What the Windows host cannot tell: who holds a lock, and files that only Linux has.
LINUX_HOST_ONLY = {"unreadable NODE.DAT", "caller log locked by another node",
                   "record locked by another node", "last record's region locked by another node",
                   "added record's region locked by another node",
                   "node record locked by another node",
                   "node path spelled otherwise"}

# Early ends of a run that the Windows host's check does not foresee under wine: wine lets an
# open of a folder for adding files go through where the folder takes none (Windows itself
# checks that right), and the check makes no file to find out.
# Nor does it see a door data file that another node holds open with a deny mode: it would have
# to open the file for writing to find out.
WINDOWS_CHECK_CANNOT_TELL = {"door-data-uncreatable", "door-data-busy"}


class BoardCheck(unittest.TestCase):
    def check_case(self, prepare, region, config="KORVEL.1"):
        """The check of the sample board changed by `prepare`, another process holding
        `region` meanwhile, with what it leaves untouched and how quickly it is done checked."""
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        undo = prepare(root) if prepare else None
        if undo:
            self.addCleanup(undo)
        before = everything(root)
        if region:
            path, offset, length = region
            with e2e.lock_held(root.joinpath(*path), offset, length):
                check = run_check(root / "KORVEL", config)
                held = everything(root)
            self.assertEqual(before, held, "the check changed files while another process held one")
        else:
            check = run_check(root / "KORVEL", config)
        self.assertEqual(before, everything(root), "the check changed or made files")
        self.assertLess(check.seconds, QUICK, check)
        return root, check

    def test_cases(self):
        for name, prepare, region, code, findings, result in CASES:
            with self.subTest(case=name):
                if name in LINUX_HOST_ONLY and e2e.runs_windows_host():
                    continue
                root, check = self.check_case(prepare, region)
                self.assertEqual(code, check.returncode, check)
                self.assertEqual("", check.stderr, check)
                self.assertTrue(check.lines()[-1].startswith("result: "), check)
                self.assertIn(result, check.lines()[-1], check)
                for start, phrase in findings:
                    text = phrase(root) if callable(phrase) else phrase
                    self.assertIsNotNone(finding(check, start, text),
                                         "no line %r with %r in\n%r" % (start, text, check))
                for line in check.lines():
                    self.assertRegex(line, r"^(ok|note|warning|error|result)[ :]", check)
                    self.assertTrue(line.isprintable(), line)

    def test_a_run_from_another_directory_than_the_bulletins_door_data(self):
        # The bulletins of a board that has run before, and the check in a directory without
        # its KORVEL.DAT (the node's configuration file copied there): a run there would replace
        # the callers' bulletins with this call's doors alone, and refuses.
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        self.assertEqual(0, e2e.run_korvel(root / "KORVEL", "KORVEL.1").returncode)
        elsewhere = root / "ELSEWHERE"
        elsewhere.mkdir()
        (elsewhere / "KORVEL.1").write_bytes((root / "KORVEL" / "KORVEL.1").read_bytes())
        check = run_check(elsewhere, "KORVEL.1")
        self.assertEqual(1, check.returncode, check)
        folder = e2e.windows_name(elsewhere) if e2e.runs_windows_host() else str(elsewhere)
        line = finding(check, "error KORVEL.DAT:", "not in the current directory \"%s\"" % folder)
        self.assertIsNotNone(line, check)
        self.assertIn("DOORS.BBS\" lists 6 doors: a run here refuses before it writes anything",
                      line)
        self.assertIn("remove the bulletins too", line)
        self.assertIn("ERROR: Door Data File not found, but the Bulletins list doors",
                      check.lines()[-1], check)

    def test_it_names_the_message_of_every_early_end_of_a_run(self):
        """The runs that end early (test_errors.py): the check names the same message, and
        exit code 1, without a run's minute of retries."""
        for name, args, prepare, region, code, line, _ in test_errors.CASES:
            if len(args) != 1:
                continue
            if e2e.runs_windows_host() and name in WINDOWS_CHECK_CANNOT_TELL:
                continue
            with self.subTest(case=name):
                _, check = self.check_case(prepare, region, args[0])
                if region is not None:
                    # Held by another process: a run waits for it, which a warning says, with
                    # the message it shows when the hold outlasts the minute.
                    self.assertEqual(2, check.returncode, check)
                    self.assertIsNotNone(finding(check, "warning ", '"%s"' % line), check)
                    self.assertIsNotNone(finding(check, "warning ", "up to a minute"), check)
                    continue
                self.assertEqual(1, check.returncode, check)
                last = check.lines()[-1]
                if line.startswith("Please check your command line"):
                    self.assertIn("usage screen", last, check)
                else:
                    self.assertIn('"%s"' % line, last, check)
                    self.assertIn("(exit code %d)" % code, last, check)

    def test_a_check_takes_a_config_file(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        done = subprocess.run(e2e.korvel_command() + ["--check"], cwd=str(root / "KORVEL"),
                              stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(1, done.returncode)
        self.assertIn(b"korvel --check <ConfigFile>...\n", e2e.host_lines(done.stdout, "usage"))


if __name__ == "__main__":
    e2e.main()
