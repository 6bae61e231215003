#!/usr/bin/env python3
"""korvel --check on a board whose file system stops answering one kind of request: the whole
board, the check's current directory included, on a FUSE mount of the test's own that passes
every request on to a board on disk but leaves one kind unanswered on one file. A process
whose request goes unanswered waits in the kernel where not even SIGKILL reaches it; the check
must still end within its deadline with exit code 1 and a report naming the file, while the
process that made the call stays in its wait until the test aborts the mount.

A kind that no process waits for (a release of a closed file) leaves the check's result as on
the same board on disk."""
import contextlib
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import fuse_board  # noqa: E402
import korvel_e2e as e2e  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
# Far beyond the check's deadline of a few seconds: a guard against a hang, not a measure.
HANG_GUARD = 30

NODE_DAT = ("BBS/NODE1/NODE.DAT", "NODE.DAT", "..\\BBS\\NODE1\\NODE.DAT")
DISPLAY = ("BBS/DISPLAY", "DISPLAY", "..\\BBS\\DISPLAY\\")
# The directory's listing is read for a bulletin that is not there yet (in any case).
LISTING = ("BBS/DISPLAY", "DOORS.BBS", "..\\BBS\\DISPLAY\\DOORS.BBS")
CONFIG = ("KORVEL/KORVEL.1", "config", "KORVEL.1")
DOOR_DATA = ("KORVEL/KORVEL.DAT", "KORVEL.DAT", "KORVEL.DAT")
CALLER_LOG = ("BBS/MWORK/CALLERS.LOG", "CALLERS.LOG", "..\\BBS\\MWORK\\CALLERS.LOG")

# The kind of request left unanswered; the file on the mount it concerns, the report's topic
# and the DOS name the report gives for it.
CASES = [
    ("lookup", NODE_DAT),
    ("getattr", NODE_DAT),
    ("access", NODE_DAT),
    ("open", NODE_DAT),
    ("read", NODE_DAT),
    ("flush", NODE_DAT),
    ("statfs", DISPLAY),
    ("opendir", LISTING),
    ("readdir", LISTING),
    ("read", CONFIG),
    ("getattr", DOOR_DATA),
    ("read", CALLER_LOG),
    ("flush", CALLER_LOG),
    ("flush", DOOR_DATA),
]


def korvel_children():
    """This process's children that run korvel: the check's probe processes that were left
    waiting, which come to this process (a subreaper) when their parent ends."""
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            # Any bytes: another process may name itself with control bytes or CP437 text.
            stat = (entry / "stat").read_bytes().decode("latin-1")
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state, ppid = stat[stat.rindex(")") + 2:].split()[:2]
        if int(ppid) == os.getpid() and name == "korvel" and state != "Z":
            found.append((int(entry.name), state))
    return found


class CheckOnADeadMount(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if e2e.runs_windows_host():
            raise unittest.SkipTest("FUSE mounts of Linux")
        if not fuse_board.usable():
            raise unittest.SkipTest("needs root and /dev/fuse")
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
            raise unittest.SkipTest("cannot become a subreaper")

    def board_on_mount(self, stack, hang):
        scratch = Path(tempfile.mkdtemp(prefix="korvel-deadmount-"))
        stack.callback(shutil.rmtree, scratch, True)
        backing, mountpoint = scratch / "board", scratch / "mnt"
        mountpoint.mkdir()
        e2e.make_board(backing)
        board = fuse_board.FuseBoard(backing, mountpoint, hang)
        stack.callback(board.close)
        return backing, mountpoint, board

    def check(self, cwd, board=None):
        """The check in `cwd`: its exit code and report, or a failure when it has not ended
        within the hang guard (after the mount is aborted, so that it can be ended)."""
        check = subprocess.Popen(e2e.korvel_command() + ["--check", "KORVEL.1"], cwd=str(cwd),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=e2e.child_environment())
        try:
            out, err = check.communicate(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            if board:
                board.close()
            check.kill()
            out, err = check.communicate()
            self.fail("the check did not end in %d s:\n%s" % (HANG_GUARD, out.decode("cp437")))
        return check.returncode, out.decode("cp437"), err.decode("utf-8", "replace")

    def test_a_request_never_answered_ends_the_check_with_its_report(self):
        for kind, (path, topic, dos_name) in CASES:
            with self.subTest(kind=kind, file=path), contextlib.ExitStack() as stack:
                _, mountpoint, board = self.board_on_mount(stack, (kind, path))
                code, report, err = self.check(mountpoint / "KORVEL", board)
                shown = "exit code %d, report:\n%s%s" % (code, report, err)
                self.assertEqual([(kind, path)], board.requests_held()[:1],
                                 "the request was not made:\n" + shown)
                self.assertEqual(1, code, shown)
                lines = report.splitlines()
                answer = '"%s" does not answer' % dos_name
                self.assertTrue(any(l.startswith("error %s: %s" % (topic, answer))
                                    for l in lines), shown)
                self.assertTrue(lines[-1].startswith('result: a run would wait for "%s"'
                                                     % dos_name), shown)
                # The call's process is still in its wait, and ends once the mount is cut.
                left = korvel_children()
                self.assertEqual(1, len(left), "the probe process: %r\n%s" % (left, shown))
                pid, state = left[0]
                self.assertEqual("D", state, shown)
                board.close()
                e2e.wait_until(lambda: os.waitpid(pid, os.WNOHANG)[0] == pid,
                               "the end of the probe process once the mount is cut")

    def test_a_release_never_answered_keeps_nothing_waiting(self):
        with contextlib.ExitStack() as stack:
            backing, mountpoint, board = self.board_on_mount(stack,
                                                             ("release", NODE_DAT[0]))
            code, report, err = self.check(mountpoint / "KORVEL", board)
            on_disk_code, on_disk, _ = self.check(backing / "KORVEL")
            self.assertEqual(on_disk_code, code, report + err)
            self.assertEqual(on_disk.splitlines()[-1], report.splitlines()[-1], report)
            self.assertIn(("release", NODE_DAT[0]), board.requests_held())
            self.assertEqual([], korvel_children())


if __name__ == "__main__":
    e2e.main()
