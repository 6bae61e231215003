#!/usr/bin/env python3
"""Every way a run of korvel ends early: its exit code and its screen (compared with
tests/e2e/expected/screens/<case>.txt), on a generated board, some files locked by another
process. A byte on standard input ends each countdown; the clock runs sixty times faster, so
a lock that stays taken costs its sixty one-second retries in about a second."""
import os
import shutil
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

LOG = "..\\BBS\\MWORK\\CALLERS.LOG"  # as the configuration names it


def remove(*parts):
    def prepare(root):
        path = root.joinpath(*parts)
        shutil.rmtree(path) if path.is_dir() else path.unlink()
    return prepare


def replace_by_directory(*parts):
    def prepare(root):
        path = root.joinpath(*parts)
        if path.exists():
            path.unlink()
        path.mkdir()
    return prepare


def replace_by_fifo(*parts):
    """A FIFO with nobody at its other end: an open or a read of it that waited would never
    end."""
    def prepare(root):
        path = root.joinpath(*parts)
        if path.exists():
            path.unlink()
        os.mkfifo(path)
    return prepare


def replace_by_device(*parts):
    def prepare(root):
        path = root.joinpath(*parts)
        if path.exists():
            path.unlink()
        os.symlink("/dev/null", path)
    return prepare


def create(*parts):
    def prepare(root):
        root.joinpath(*parts).write_bytes(b"")
    return prepare


def config_line(node, number, text):
    def prepare(root):
        e2e.set_config_line(root, node, number, text)
    return prepare


def hidden_config(root):
    shutil.copy(root / "KORVEL" / "KORVEL.1", root / "KORVEL" / ".KORVEL.1")


def unwritable(*parts):
    """Makes a folder that no file can be created in, for root as well (the immutable
    attribute); gives back how to undo it."""
    def prepare(root):
        folder = root.joinpath(*parts)
        if os.geteuid() != 0:
            folder.chmod(0o555)
            return lambda: folder.chmod(0o755)
        chattr = e2e.require_tool("chattr", "e2fsprogs")
        if subprocess.run([chattr, "+i", str(folder)], stderr=subprocess.DEVNULL).returncode:
            raise unittest.SkipTest("running as root, which may write any folder, on a file "
                                    "system without the immutable attribute")
        return lambda: subprocess.run([chattr, "-i", str(folder)], check=True)
    return prepare


def call_without_doors(root):
    e2e.append_call(root, ["Node 1 logon: ALICE at 10:00.", "Logoff at 10:05."])


def unreadable_caller_log(root):
    # Reading this file fails: nothing is mapped at address 0 of the reading process.
    log = root / "BBS" / "MWORK" / "CALLERS.LOG"
    log.unlink()
    os.symlink("/proc/self/mem", log)


def both(*prepares):
    def prepare(root):
        undo = [step(root) for step in prepares]
        return lambda: [u() for u in reversed(undo) if u]
    return prepare


NODE1 = ("BBS", "NODE1")
USAGE = "Please check your command line....Program Usage is as follows:"

# name, arguments, board change, region another process holds (path, offset, length),
# exit code, a line the screen shows, whether the run leaves every file as it was.
CASES = [
    ("usage-no-argument", [], None, None, 1, USAGE, True),
    ("usage-two-arguments", ["KORVEL.1", "KORVEL.2"], None, None, 1, USAGE, True),
    ("usage-directory", ["..\\BBS"], None, None, 1, USAGE, True),
    ("usage-hidden-file", [".KORVEL.1"], hidden_config, None, 1, USAGE, True),
    ("usage-no-such-file", ["KORVEL.9"], None, None, 1, USAGE, True),
    ("usage-fifo", ["KORVEL.3"], replace_by_fifo("KORVEL", "KORVEL.3"), None, 1, USAGE, True),
    ("config-main-path", ["KORVEL.1"], config_line(1, 3, "..\\NOWHERE"), None, 1,
     "Main BBS Path is incorrect", True),
    ("config-both-paths", ["KORVEL.1"],
     both(config_line(1, 3, "..\\NOWHERE"), config_line(1, 4, "..\\NOWHERE")), None, 1,
     "Main BBS Path is incorrect", True),
    ("config-node-path", ["KORVEL.1"], config_line(1, 4, "..\\BBS\\NODE9"), None, 1,
     "Node Path is incorrect", True),
    ("config-unreadable", ["/proc/self/mem"], None, None, 162, "Runtime error 162", True),
    ("node-dat-missing", ["KORVEL.1"], remove(*NODE1, "NODE.DAT"), None, 1,
     "ERROR Opening NODE.DAT!", True),
    ("node-dat-locked", ["KORVEL.1"], None, (NODE1 + ("NODE.DAT",), 0, 256), 1,
     "ERROR Reading NODE.DAT!", True),
    ("caller-log-missing", ["KORVEL.1"], remove("BBS", "MWORK", "CALLERS.LOG"), None, 0,
     "Error opening file: %s!" % LOG, True),
    ("caller-log-fifo", ["KORVEL.1"], replace_by_fifo("BBS", "MWORK", "CALLERS.LOG"), None, 0,
     "Error opening file: %s!" % LOG, True),
    ("node-dat-fifo", ["KORVEL.1"], replace_by_fifo(*NODE1, "NODE.DAT"), None, 1,
     "ERROR Opening NODE.DAT!", True),
    ("doors-mnu-fifo", ["KORVEL.1"], replace_by_fifo(*NODE1, "NWORK", "DOORS.MNU"), None, 1,
     "ERROR Opening DOORS.MNU!", False),
    ("doors-mnu-directory", ["KORVEL.1"], replace_by_directory(*NODE1, "NWORK", "DOORS.MNU"),
     None, 1, "ERROR Opening DOORS.MNU!", False),
    ("message-mnu-fifo", ["KORVEL.2"],
     both(e2e.add_next_call, replace_by_fifo("BBS", "NODE2", "NWORK", "MESSAGE.MNU")), None, 1,
     "ERROR Opening MESSAGE.MNU!", False),
    ("door-data-fifo", ["KORVEL.1"], replace_by_fifo("KORVEL", "KORVEL.DAT"), None, 1,
     "ERROR: Unable to create Door Data File", True),
    ("door-data-device", ["KORVEL.1"], replace_by_device("KORVEL", "KORVEL.DAT"), None, 1,
     "ERROR: Unable to create Door Data File", True),
    ("door-data-directory", ["KORVEL.1"], replace_by_directory("KORVEL", "KORVEL.DAT"), None, 1,
     "ERROR: Unable to create Door Data File", True),
    # With no door to count, the bulletin pass is the first to open the door data file.
    ("door-data-fifo-no-door", ["KORVEL.1"],
     both(replace_by_fifo("KORVEL", "KORVEL.DAT"), call_without_doors), None, 1,
     "ERROR: Unable to open Door Data File", True),
    ("door-data-device-no-door", ["KORVEL.1"],
     both(replace_by_device("KORVEL", "KORVEL.DAT"), call_without_doors), None, 1,
     "ERROR: Unable to open Door Data File", True),
    ("ascii-bulletin-fifo", ["KORVEL.1"], replace_by_fifo("BBS", "DISPLAY", "DOORS.BBS"), None, 1,
     "ERROR: Unable to create ASCII Bulletin!", False),
    ("ascii-bulletin-directory", ["KORVEL.1"], replace_by_directory("BBS", "DISPLAY", "DOORS.BBS"),
     None, 1, "ERROR: Unable to create ASCII Bulletin!", False),
    ("ansi-bulletin-fifo", ["KORVEL.1"], replace_by_fifo("BBS", "DISPLAY", "DOORS.ANS"), None, 1,
     "ERROR: Unable to create ANSI Bulletin!", False),
    # The call is not counted either way, so neither run is a success.
    ("caller-log-locked", ["KORVEL.1"], None, (("BBS", "MWORK", "CALLERS.LOG"), 0, 999999999),
     1, "Read error: %s!" % LOG, True),
    ("caller-log-unreadable", ["KORVEL.1"], unreadable_caller_log, None, 1,
     "Read error: %s!" % LOG, True),
    # The latest call runs Daily News (through MAIN7.BAT) and then TRADE WARS 2002.
    ("doors-mnu-missing", ["KORVEL.1"], remove(*NODE1, "NWORK", "DOORS.MNU"), None, 1,
     "ERROR Opening DOORS.MNU!", False),
    ("doors-mnu-locked", ["KORVEL.1"], None, (NODE1 + ("NWORK", "DOORS.MNU"), 0, 999999999),
     1, "ERROR Reading DOORS.MNU!", False),
    # The next caller runs CHESS and then a door of the message menu (MESS3.BAT) on node 2.
    ("message-mnu-missing", ["KORVEL.2"],
     both(e2e.add_next_call, remove("BBS", "NODE2", "NWORK", "MESSAGE.MNU")), None, 1,
     "ERROR Opening MESSAGE.MNU!", False),
    # Another program holds the whole door data file, up to its end and beyond: busy.
    ("door-data-busy", ["KORVEL.1"], None, (("KORVEL", "KORVEL.DAT"), 0, 0), 1,
     "ERROR: Unable to open Door Data File", True),
    ("door-data-record-locked", ["KORVEL.1"], None, (("KORVEL", "KORVEL.DAT"), 0, 52), 1,
     "ERROR: Reading Door Data File", True),
    ("door-data-uncreatable", ["KORVEL.1"],
     both(remove("KORVEL", "KORVEL.DAT"), unwritable("KORVEL")), None, 1,
     "ERROR: Unable to create Door Data File", False),
    ("door-data-missing", ["KORVEL.1"],
     both(remove("KORVEL", "KORVEL.DAT"), call_without_doors), None, 1,
     "ERROR: Unable to open Door Data File", False),
    ("ascii-bulletin-no-display", ["KORVEL.1"], remove("BBS", "DISPLAY"), None, 1,
     "ERROR: Unable to create ASCII Bulletin!", False),
    ("ascii-bulletin-locked", ["KORVEL.1"], create("BBS", "DISPLAY", "DOORS.BBS"),
     (("BBS", "DISPLAY", "DOORS.BBS"), 0, 999999999), 1,
     "ERROR: Unable to lock ASCII Bulletin!", False),
    ("ansi-bulletin-uncreatable", ["KORVEL.1"], replace_by_directory("BBS", "DISPLAY", "DOORS.ANS"),
     None, 1, "ERROR: Unable to create ANSI Bulletin!", False),
    ("ansi-bulletin-locked", ["KORVEL.1"], create("BBS", "DISPLAY", "DOORS.ANS"),
     (("BBS", "DISPLAY", "DOORS.ANS"), 0, 999999999), 1,
     "ERROR: Unable to lock ANSI Bulletin!", False),
]


LEFT_NODE1 = "door lines left: ..\\BBS\\NODE1\\MAIN7.BAT, TRADE WARS 2002"
COUNTED_NODE1 = "2 uses of this call are counted in KORVEL.DAT (Daily News, TRADE WARS 2002)"
MENU_NODE1 = ("1 use of this call is counted in KORVEL.DAT (Daily News); "
              "door lines left: TRADE WARS 2002")
MENU_NODE2 = ("1 use of this call is counted in KORVEL.DAT (CHESS); "
              "door lines left: ..\\BBS\\NODE2\\MESS3.BAT, LEGEND OF THE RED DRAGON")

# What the standard error line says besides the screen's message: the host path ("{root}"
# the board's directory) and the host's reason, then what the call's doors came to.
STDERR = {
    "config-main-path": "{root}/NOWHERE/SYSDAT1.DAT: no such file",
    "config-both-paths": "{root}/NOWHERE/SYSDAT1.DAT: no such file",
    "config-node-path": "{root}/BBS/NODE9/SYSDAT2.DAT: no such file",
    "config-unreadable": "checked read failed with DOS error 162: /proc/self/mem: ",
    "caller-log-missing": "{root}/BBS/MWORK/CALLERS.LOG: No such file or directory; "
                          "no call is counted",
    "caller-log-fifo": "{root}/BBS/MWORK/CALLERS.LOG: a FIFO, not a file",
    "doors-mnu-missing": "{root}/BBS/NODE1/NWORK/DOORS.MNU: No such file or directory; "
                         + MENU_NODE1 + ": once the cause is mended",
    "doors-mnu-locked": "{root}/BBS/NODE1/NWORK/DOORS.MNU: a region of it is locked by another "
                        "process; " + MENU_NODE1,
    "message-mnu-missing": "{root}/BBS/NODE2/NWORK/MESSAGE.MNU: No such file or directory; "
                           + MENU_NODE2,
    "door-data-busy": "{root}/KORVEL/KORVEL.DAT: held by another process; " + LEFT_NODE1,
    "door-data-uncreatable": "{root}/KORVEL/KORVEL.DAT: Operation not permitted; " + LEFT_NODE1,
    "door-data-missing": "{root}/KORVEL/KORVEL.DAT: No such file or directory",
    "ascii-bulletin-no-display": "{root}/BBS/DISPLAY/DOORS.BBS: No such file or directory; "
                                 + COUNTED_NODE1,
    "ansi-bulletin-locked": "{root}/BBS/DISPLAY/DOORS.ANS: a region of it is locked by another "
                            "process; " + COUNTED_NODE1,
}


class ErrorPaths(unittest.TestCase):
    def test_cases(self):
        for name, args, prepare, region, code, line, unchanged in CASES:
            with self.subTest(case=name):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                undo = prepare(root) if prepare else None
                if undo:
                    self.addCleanup(undo)
                before = e2e.snapshot(root)
                # A run that hangs (on a FIFO, say) fails the case after 60 seconds.
                if region:
                    path, offset, length = region
                    with e2e.lock_held(root.joinpath(*path), offset, length):
                        run = e2e.run_korvel(root / "KORVEL", *args, timeout=60)
                else:
                    run = e2e.run_korvel(root / "KORVEL", *args, timeout=60)
                self.assertEqual(code, run.returncode, run)
                e2e.check_failure_line(self, run, line, warns=name.startswith("caller-log-"),
                                       waits=region is not None)
                # The reasons are the host's own words: the Linux host's here, the Windows
                # host's in its unit tests (file_failure_win32_test.cpp).
                if name in STDERR and not e2e.runs_windows_host():
                    self.assertIn(STDERR[name].format(root=root), run.stderr, run)
                self.assertIn(line, run.lines(), run)
                e2e.assert_transcript(self, run)
                e2e.check_expected(self, "screens/%s.txt" % name,
                                   e2e.steady_text(run.screen, root).encode())
                if unchanged:
                    self.assertEqual(before, e2e.snapshot(root), "the run changed files")

    def test_the_ascii_bulletin_is_complete_when_the_ansi_one_fails(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        (root / "BBS" / "DISPLAY" / "DOORS.ANS").mkdir()
        run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
        self.assertEqual(1, run.returncode, run)
        self.assertEqual((e2e.EXPECTED / "sample-node1" / "DOORS.BBS").read_bytes(),
                         (root / "BBS" / "DISPLAY" / "DOORS.BBS").read_bytes())

    def test_without_a_key_the_countdown_runs_its_minute(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        run = e2e.run_korvel_open_input(root / "KORVEL")
        self.assertEqual(1, run.returncode, run)
        countdown = [line for line in run.lines() if e2e.COUNTDOWN_ROW.match(line)]
        # Written once, at 60, as the count starts; its ticks redraw it only on a screen.
        self.assertEqual(["<Press any key to continue, or wait 60 seconds>"], countdown, run)
        e2e.assert_transcript(self, run)


if __name__ == "__main__":
    e2e.main()
