#!/usr/bin/env python3
"""A file that the node's user may not write ends the run at once on its screen: the host's
permissions refuse it for good, and no other node's release could change that, so the run
does not wait out a minute of retries. Runs as root, the run itself as another user."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

NOBODY = 65534
NODE1 = ("BBS", "NODE1")

# The file the node's user may not write, the screen's message, and the host name that the
# standard error line gives.
CASES = [
    (("KORVEL", "KORVEL.DAT"), "ERROR: Unable to open Door Data File"),
    (NODE1 + ("NODE.DAT",), "ERROR Opening NODE.DAT!"),
    (("BBS", "DISPLAY", "DOORS.BBS"), "ERROR: Unable to create ASCII Bulletin!"),
]


def open_all_to_others(root):
    """The board readable by everyone and writable by its owner only (root)."""
    for folder, _, files in os.walk(root):
        os.chmod(folder, 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644)


class HostPermissions(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("runs the program as another user, which needs root")
        if e2e.runs_windows_host():
            # wine's prefix is root's, and no other user may start it; the Windows host's
            # final refusals are the unit tests' (file_failure_win32_test.cpp).
            self.skipTest("the Windows build under wine runs as the prefix's owner only")
        e2e.require_tool("setpriv", "util-linux")
        self.strace = e2e.require_tool("strace", "strace")

    def run_as_nobody(self, root):
        trace = tempfile.NamedTemporaryFile(prefix="korvel-trace-", delete=False)
        trace.close()
        self.addCleanup(os.unlink, trace.name)
        # The build tree may lie where the other user cannot reach (a scratch folder of mode
        # 700): the program is run from a copy beside the board.
        program = root / "program" / e2e.korvel().name
        program.parent.mkdir(mode=0o755)
        shutil.copy2(e2e.korvel(), program)
        program.chmod(0o755)
        command = ([self.strace, "-f", "-qq", "-e", "trace=open,openat", "-o", trace.name,
                    "setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
                   + e2e.faked_clock() + list(e2e.KORVEL_PREFIX) + [str(program), "KORVEL.1"])
        done = subprocess.run(command, cwd=str(root / "KORVEL"), stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=e2e.child_environment(), timeout=120)
        with open(trace.name, encoding="utf-8", errors="replace") as traced:
            opens = traced.readlines()
        # strace writes its own lines to the same standard error: keep korvel's.
        stderr = b"\n".join(line for line in done.stderr.splitlines()
                            if line.startswith(b"korvel: "))
        return e2e.Run(done.returncode, done.stdout, stderr), opens

    def test_a_file_the_user_may_not_write_ends_the_run_at_its_first_open(self):
        for parts, message in CASES:
            with self.subTest(file="/".join(parts)):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                for bulletin in ("DOORS.BBS", "DOORS.ANS"):  # from a run before
                    root.joinpath("BBS", "DISPLAY", bulletin).write_bytes(b"@CLS@\r\n")
                open_all_to_others(root)
                # Everything else the run writes is the node's user's (the run directory
                # holds the node's record of the call it counted).
                for writable in [("KORVEL",), ("KORVEL", "KORVEL.DAT"), NODE1 + ("NODE.DAT",),
                                 ("BBS", "DISPLAY"), ("BBS", "DISPLAY", "DOORS.BBS"),
                                 ("BBS", "DISPLAY", "DOORS.ANS")]:
                    if writable != parts:
                        os.chown(root.joinpath(*writable), NOBODY, NOBODY)
                before = root.joinpath(*parts).read_bytes()
                run, opens = self.run_as_nobody(root)
                self.assertEqual(1, run.returncode, run)
                self.assertIn(message, run.lines(), run)
                e2e.check_failure_line(self, run, message)
                self.assertIn("Permission denied", run.stderr, run)
                self.assertIn(str(root.joinpath(*parts)), run.stderr, run)
                # One open of the file (a write open through no link is tried once, then
                # once more as the name is spelled on disk at most), never sixty.
                name = parts[-1]
                attempts = [line for line in opens if name in line and "EACCES" in line]
                self.assertLessEqual(len(attempts), 2, "".join(attempts))
                self.assertEqual(before, root.joinpath(*parts).read_bytes())


if __name__ == "__main__":
    e2e.main()
