#!/usr/bin/env python3
"""A run as root takes only a board that root alone can change: when another user owns, or
group or others may write, the configuration file, a file the run writes or a directory on the
way to one, the run ends on its own file error screen with exit code 1 before it writes
anything, and the standard error line names the entry and how to run the program as the
board's user instead. `--check` as root says the same. Runs as root; the node's user is 65534,
whose own steps are real processes of that user (setpriv)."""
import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402
import test_check  # noqa: E402

NOBODY = 65534
MESSAGE = "ERROR: Board files may be changed by other users!"
RESULT = ('result: a run would show the file error screen with "%s" (exit code 1); '
          "the check's own exit code 1" % MESSAGE)


def root_only(root):
    """The board writable by root alone, whatever the umask: directories 755, files 644."""
    for folder, _, files in os.walk(root):
        os.chmod(folder, 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644)


def give_away(*parts):
    def change(root):
        os.chown(root.joinpath(*parts), NOBODY, NOBODY)
    return change


def mode(mode_bits, *parts):
    def change(root):
        os.chmod(root.joinpath(*parts), mode_bits)
    return change


def given_away_record(root):
    """The node's record of the call it counted last, there and another user's."""
    record = root / "KORVEL" / "KORVEL1.CNT"
    record.write_bytes(bytes(48))
    os.chown(record, NOBODY, NOBODY)


def page_directory_given_away(root):
    """Line 9 names a web page in a directory of the node's user's."""
    www = root / "www"
    www.mkdir(mode=0o755)
    os.chown(www, NOBODY, NOBODY)
    config = root / "KORVEL" / "KORVEL.1"
    lines = config.read_bytes().split(b"\r\n")[:8]
    config.write_bytes(b"\r\n".join(lines + [str(www / "doors.html").encode(), b""]))


OWNED = "owned by user "
# What another user may change, the entry the run names, and why.
REFUSALS = [
    ("the display directory given to the node's user", give_away("BBS", "DISPLAY"),
     ("BBS", "DISPLAY"), OWNED),
    ("the configuration file given away", give_away("KORVEL", "KORVEL.1"),
     ("KORVEL", "KORVEL.1"), OWNED),
    ("the run directory writable by its group", mode(0o775, "KORVEL"), ("KORVEL",),
     "writable by group "),
    ("KORVEL.DAT writable by others", mode(0o646, "KORVEL", "KORVEL.DAT"),
     ("KORVEL", "KORVEL.DAT"), "writable by others"),
    ("the node's record of the call given away", given_away_record, ("KORVEL", "KORVEL1.CNT"),
     OWNED),
    ("NODE.DAT given away", give_away("BBS", "NODE1", "NODE.DAT"), ("BBS", "NODE1", "NODE.DAT"),
     OWNED),
    ("the ANSI bulletin writable by its group", mode(0o664, "BBS", "DISPLAY", "DOORS.ANS"),
     ("BBS", "DISPLAY", "DOORS.ANS"), "writable by group "),
    ("the board's own directory writable by others", mode(0o757), (), "writable by others"),
    ("the web page's directory given to the node's user", page_directory_given_away, ("www",),
     OWNED),
]


def outside_directory(test):
    """A directory of root's outside the board holding DOORS.BBS and DOORS.ANS of its own."""
    outside = e2e.new_scratch(test)
    os.chmod(outside, 0o755)
    victim = outside / "ROOTDIR"
    victim.mkdir(mode=0o755)
    for name in ("DOORS.BBS", "DOORS.ANS"):
        (victim / name).write_bytes(b"root's own " + name.encode() + b"\n")
    return outside, victim


def outside_base(victim):
    """Line 5 that leads from the display directory (four directories below "/") out of the
    board to victim/DOORS, short enough that neither bulletin name is cut."""
    return "\\".join([".."] * 5 + list(victim.parts[1:]) + ["DOORS"])


class BoardTrust(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the rule is a root run's; giving the board away takes root too")
        if e2e.runs_windows_host():
            self.skipTest("the Windows build's runs trust their board as before")

    def board(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        # From a run before, so a refused run has bulletins it could cut.
        for bulletin in ("DOORS.BBS", "DOORS.ANS"):
            root.joinpath("BBS", "DISPLAY", bulletin).write_bytes(b"@CLS@\r\nlast week\r\n")
        root_only(root)
        return root

    def assert_refused(self, run, entry, reason, command="korvel KORVEL.1"):
        self.assertEqual(1, run.returncode, run)
        self.assertIn(MESSAGE, run.lines(), run)
        self.assertIn("   The following file error was reported:", run.lines(), run)
        e2e.check_failure_line(self, run, MESSAGE)
        self.assertIn(": %s: %s" % (entry, reason), run.stderr, run)
        self.assertIn("run it as the board's user: runuser -u ", run.stderr, run)
        self.assertIn(" -- " + command, run.stderr, run)

    def assert_check_says_so(self, root, entry, reason):
        check = test_check.run_check(root / "KORVEL", "KORVEL.1")
        self.assertEqual(1, check.returncode, check)
        self.assertEqual(RESULT, check.lines()[-1], check)
        # The first error is the entry; what the check finds after it may follow.
        errors = [line for line in check.lines() if line.startswith("error ")]
        self.assertTrue(errors, check)
        self.assertIn('holds "%s", %s' % (entry, reason), errors[0], check)
        self.assertIn("runuser -u ", errors[0], check)

    def test_a_root_run_ends_at_the_first_entry_another_user_may_change(self):
        for what, change, parts, reason in REFUSALS:
            with self.subTest(what):
                root = self.board()
                change(root)
                before = test_check.everything(root)
                run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
                entry = root.joinpath(*parts)
                self.assert_refused(run, entry, reason)
                self.assertEqual(before, test_check.everything(root), "the run wrote")
                self.assert_check_says_so(root, entry, reason)
                self.assertEqual(before, test_check.everything(root), "the check wrote")

    def test_the_refused_files_are_never_opened(self):
        """The way is judged before the first open of each file: a refused one is not opened,
        nor any the run comes to after it."""
        strace = e2e.require_tool("strace", "strace")
        cases = [("the configuration file given away", give_away("KORVEL", "KORVEL.1"),
                  ["KORVEL.1", "NODE.DAT", "KORVEL.DAT", "CALLERS.LOG", "DOORS.BBS", "DOORS.ANS"]),
                 ("the display directory given away", give_away("BBS", "DISPLAY"),
                  ["KORVEL.DAT", "CALLERS.LOG", "DOORS.BBS", "DOORS.ANS"])]
        for what, change, never in cases:
            with self.subTest(what):
                root = self.board()
                change(root)
                trace = root / "opens.trace"
                done = subprocess.run([strace, "-f", "-qq", "-e", "trace=open,openat", "-o",
                                       str(trace)] + e2e.faked_korvel_command("KORVEL.1"),
                                      cwd=str(root / "KORVEL"), stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=e2e.child_environment(), timeout=120)
                self.assertEqual(1, done.returncode, done.stderr)
                opens = trace.read_text(errors="replace").splitlines()
                for name in never:
                    self.assertEqual([], [line for line in opens if name in line], name)

    def test_bulletins_only_is_refused_alike(self):
        root = self.board()
        give_away("BBS", "DISPLAY")(root)
        before = test_check.everything(root)
        run = e2e.run_korvel(root / "KORVEL", "--bulletins", "KORVEL.1")
        self.assert_refused(run, root / "BBS" / "DISPLAY", OWNED,
                            command="korvel --bulletins KORVEL.1")
        self.assertEqual(before, test_check.everything(root))

    def test_a_swapped_configuration_leads_no_root_run_outside_the_board(self):
        """The node's user may write the run directory and puts a configuration of their own
        over KORVEL.1, line 5 leading to a directory of root's; or the file alone is theirs."""
        for where in ("run directory", "file"):
            with self.subTest(where):
                root = self.board()
                outside, victim = outside_directory(self)
                config = root / "KORVEL" / "KORVEL.1"
                lines = config.read_bytes().split(b"\r\n")
                lines[4] = outside_base(victim).encode("cp437")
                swapped = b"\r\n".join(lines)
                if where == "run directory":
                    os.chmod(root, 0o755)
                    os.chown(root / "KORVEL", NOBODY, NOBODY)
                    own = root / "KORVEL" / "MINE.1"
                    own.write_bytes(swapped)
                    os.chown(own, NOBODY, NOBODY)
                    e2e.require_tool("setpriv", "util-linux")
                    subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                                    "--clear-groups", "mv", "-f", str(own), str(config)],
                                   check=True, timeout=30)
                    entry, reason = root / "KORVEL", OWNED
                else:
                    config.write_bytes(swapped)
                    os.chown(config, NOBODY, NOBODY)
                    entry, reason = config, OWNED
                self.assertEqual(NOBODY, config.stat().st_uid)
                before = test_check.everything(outside)
                run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
                self.assert_refused(run, entry, reason)
                self.assert_check_says_so(root, entry, reason)
                self.assertEqual(before, test_check.everything(outside), "root's files changed")

    def test_a_board_of_roots_alone_still_counts(self):
        root = self.board()
        door_data = root / "KORVEL" / "KORVEL.DAT"
        before = door_data.read_bytes()
        check = test_check.run_check(root / "KORVEL", "KORVEL.1")
        self.assertNotEqual(1, check.returncode, check)
        self.assertNotIn(MESSAGE, check.text, check)
        run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, run.returncode, run)
        self.assertEqual("", run.stderr, run)
        self.assertNotEqual(before, door_data.read_bytes(), "the run counted nothing")
        for bulletin in ("DOORS.BBS", "DOORS.ANS"):
            self.assertNotIn(b"last week", root.joinpath("BBS", "DISPLAY", bulletin).read_bytes())

    def test_the_board_users_own_run_counts_as_the_advice_says(self):
        """What the refusal tells the sysop to do: the board given to its user, run as that
        user, counts and writes its bulletins."""
        e2e.require_tool("setpriv", "util-linux")
        root = self.board()
        os.chmod(root, 0o755)
        for folder, dirs, files in os.walk(root):
            for name in dirs + files + [""]:
                os.chown(os.path.join(folder, name), NOBODY, NOBODY)
        refused = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
        self.assert_refused(refused, root, OWNED)
        # The build tree may lie where the other user cannot reach: a copy beside the board.
        program = root / "program" / e2e.korvel().name
        program.parent.mkdir(mode=0o755)
        shutil.copy2(e2e.korvel(), program)
        program.chmod(0o755)
        door_data = root / "KORVEL" / "KORVEL.DAT"
        before = door_data.read_bytes()
        done = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                               "--clear-groups"] + e2e.faked_clock() + list(e2e.KORVEL_PREFIX)
                              + [str(program), "KORVEL.1"], cwd=str(root / "KORVEL"),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=e2e.child_environment(), timeout=120)
        run = e2e.Run(done.returncode, done.stdout, done.stderr)
        self.assertEqual(0, run.returncode, run)
        self.assertNotEqual(before, door_data.read_bytes(), "the run counted nothing")


if __name__ == "__main__":
    e2e.main()
