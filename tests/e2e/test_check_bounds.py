#!/usr/bin/env python3
"""korvel --check on boards where the check itself could go wrong: a file system that stops
answering, links that lead nowhere or out of the board, the sharing claims' guard byte held,
texts of other processes and of the board with control bytes in them, a FIFO with a writer
waiting, a full disk, and a report that cannot be written. Each check must end quickly, print
no raw control byte, and, where a run is quick, name the exit code that a run made right after
it ends with."""
import contextlib
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402
import test_check  # noqa: E402

NODE1 = ("BBS", "NODE1")
GUARD_BYTE = (1 << 62) + 4
# Bytes that must never reach the terminal raw: C0 but tab, DEL and C1.
RAW_CONTROL = re.compile(rb"[\x00-\x08\x0b-\x1f\x7f-\x9f]")
# ESC [ 2 J clears a screen; 0x9B is a C1 CSI: a name any process may give itself.
HOSTILE_NAME = b"\x1b[2J\x9b1mNODE"
IS_ROOT = os.geteuid() == 0


def python():
    return "/usr/bin/python3"


# ----- other processes ---------------------------------------------------------------------

# Gives itself a hostile name, takes an open-file-description lock (whose holder the host does
# not name) on a file's bytes, says "locked", and holds it until its standard input ends.
OFD_HOLDER = r"""
import ctypes, fcntl, os, struct, sys
ctypes.CDLL(None).prctl(15, ctypes.c_char_p(bytes.fromhex(sys.argv[4])), 0, 0, 0)
fd = os.open(sys.argv[1], os.O_RDWR)
lock = struct.pack("hh4xqqi4x", fcntl.F_WRLCK, os.SEEK_SET, int(sys.argv[2]), int(sys.argv[3]), 0)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)
print("locked", flush=True)
sys.stdin.buffer.read()
"""

# Waits to open a FIFO for writing, then writes one byte: exits 0 when a reader took it, 2
# when the reader had gone again (a probe that opened and closed the FIFO), killed by
# SIGPIPE otherwise.
FIFO_WRITER = r"""
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY)
try:
    os.write(fd, b"x")
except BrokenPipeError:
    sys.exit(2)
"""


@contextlib.contextmanager
def ofd_lock_held(path, offset, length, name=HOSTILE_NAME):
    holder = subprocess.Popen([python(), "-c", OFD_HOLDER, str(path), str(offset), str(length),
                               name.hex()], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        if holder.stdout.readline().strip() != b"locked":
            raise AssertionError("the holder could not lock %s" % path)
        yield holder
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)
        holder.stdout.close()


# ----- a FUSE file system that never answers a read ----------------------------------------

FUSE_LOOKUP, FUSE_FORGET, FUSE_GETATTR, FUSE_OPEN, FUSE_READ = 1, 2, 3, 14, 15
FUSE_RELEASE, FUSE_FLUSH, FUSE_INIT, FUSE_OPENDIR, FUSE_READDIR = 18, 25, 26, 27, 28
FUSE_RELEASEDIR, FUSE_INTERRUPT, FUSE_BATCH_FORGET, FUSE_DESTROY = 29, 36, 42, 38
HUNG_NAME = b"NODE.DAT"
HUNG_SIZE = 256


def fuse_attr(ino):
    mode, size, nlink = (0o40755, 0, 2) if ino == 1 else (0o100644, HUNG_SIZE, 1)
    return struct.pack("QQQQQQIIIIIIIIII", ino, size, (size + 511) // 512, 0, 0, 0, 0, 0, 0,
                       mode, nlink, 0, 0, 0, 4096, 0)


class HungFuse:
    """A FUSE file system served from a thread of the test: one directory holding NODE.DAT,
    whose every read is left unanswered. Needs root and /dev/fuse."""

    def __init__(self, mountpoint):
        self.mountpoint = str(mountpoint)
        self.fd = os.open("/dev/fuse", os.O_RDWR)
        libc = ctypes.CDLL(None, use_errno=True)
        options = "fd=%d,rootmode=40000,user_id=0,group_id=0" % self.fd
        ms_nosuid, ms_nodev = 2, 4
        if libc.mount(b"hungfuse", self.mountpoint.encode(), b"fuse", ms_nosuid | ms_nodev,
                      options.encode()) != 0:
            error = ctypes.get_errno()
            os.close(self.fd)
            raise OSError(error, "mount fuse: " + os.strerror(error))
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def reply(self, unique, body=b"", error=0):
        os.write(self.fd, struct.pack("<IiQ", 16 + len(body), -error, unique) + body)

    def serve(self):
        while True:
            try:
                request = os.read(self.fd, 1 << 20)
            except OSError:
                return  # unmounted
            if len(request) < 40:
                return
            _, opcode, unique, node = struct.unpack_from("<IIQQ", request)
            body = request[40:]
            if opcode in (FUSE_FORGET, FUSE_BATCH_FORGET, FUSE_INTERRUPT, FUSE_READ):
                continue  # no answer: forgets take none, and reads never get one
            if opcode == FUSE_INIT:
                # Asynchronous reads: a reader waits for its page, a wait that a process that
                # ends can leave, where a request of its own would be waited out.
                fuse_async_read = 1
                self.reply(unique, struct.pack("IIIIHHIIHHI7I", 7, 31, 1 << 17, fuse_async_read,
                                               1, 1, 1 << 17, 1, 32, 0, 0, *([0] * 7)))
            elif opcode == FUSE_LOOKUP:
                if node == 1 and body.rstrip(b"\0") == HUNG_NAME:
                    self.reply(unique, struct.pack("QQQQII", 2, 0, 0, 0, 0, 0) + fuse_attr(2))
                else:
                    self.reply(unique, error=2)
            elif opcode == FUSE_GETATTR:
                self.reply(unique, struct.pack("QII", 0, 0, 0) + fuse_attr(node))
            elif opcode in (FUSE_OPEN, FUSE_OPENDIR):
                # Reads go through the page cache (a direct read is a request of its own).
                self.reply(unique, struct.pack("QII", 0, 0, 0))
            elif opcode == FUSE_READDIR:
                offset = struct.unpack_from("<QQ", body)[1]
                entries = b""
                if offset == 0:
                    for n, (ino, name) in enumerate([(1, b"."), (1, b".."), (2, HUNG_NAME)]):
                        entry = struct.pack("QQII", ino, n + 1, len(name), 0) + name
                        entries += entry + b"\0" * (-len(entry) % 8)
                self.reply(unique, entries)
            elif opcode in (FUSE_RELEASE, FUSE_RELEASEDIR, FUSE_FLUSH, FUSE_DESTROY):
                self.reply(unique)
            else:
                self.reply(unique, error=38)  # ENOSYS

    def close(self):
        libc = ctypes.CDLL(None, use_errno=True)
        mnt_detach = 2
        libc.umount2(self.mountpoint.encode(), mnt_detach)
        os.close(self.fd)
        self.thread.join(timeout=10)


def fuse_usable():
    return IS_ROOT and os.path.exists("/dev/fuse")


# ----- boards ------------------------------------------------------------------------------

def set_raw_config_line(root, number, raw):
    path = root / "KORVEL" / "KORVEL.1"
    lines = path.read_bytes().split(b"\r\n")
    lines[number - 1] = raw
    path.write_bytes(b"\r\n".join(lines))


def dangling_door_data(test, root):
    data = root / "KORVEL" / "KORVEL.DAT"
    data.unlink()
    os.symlink("GONE/KORVEL.DAT", data)


def dangling_bulletin(test, root):
    os.symlink("GONE/DOORS.BBS", root / "BBS" / "DISPLAY" / "DOORS.BBS")


def guard_byte_held(test, root):
    holder = e2e.lock_held(root / "KORVEL" / "KORVEL.DAT", GUARD_BYTE, 1)
    holder.__enter__()
    test.addCleanup(holder.__exit__, None, None, None)


def hostile_lock_holder(test, root):
    holder = ofd_lock_held(root / "BBS" / "MWORK" / "CALLERS.LOG", 0, 999999999)
    holder.__enter__()
    test.addCleanup(holder.__exit__, None, None, None)


def control_bytes_in_texts(test, root):
    # Line 1 (shown quoted) with C1 bytes, line 5 (the bulletin name) with ESC and a CSI, and
    # a batch door whose menu word holds ESC sequences.
    set_raw_config_line(root, 1, b"The \x85\x9b2J Board")
    set_raw_config_line(root, 5, b"DO\x1b[2JRS\x9b")
    with open(root / "BBS" / "MWORK" / "CALLERS.LOG", "ab") as log:
        for line in [b"*" * 40, b"Node 1 logon: EVE at 10:00.",
                     b"Executed door: ..\\BBS\\NODE1\\M\x1b]0;x\x07N7.BAT at 10:01.",
                     b"Returned from door at 10:05.", b"Logoff at 10:06."]:
            log.write(line + b"\r\n")


def fifo_writer_at(*parts):
    """A FIFO in place of a board file, with a writer waiting in its open for a reader."""
    def prepare(test, root):
        fifo_writer_waiting(test, root, parts)
    return prepare


def fifo_writer_waiting(test, root, parts):
    path = root.joinpath(*parts)
    path.unlink()
    os.mkfifo(path)
    writer = subprocess.Popen([python(), "-c", FIFO_WRITER, str(path)])

    def release():
        if writer.poll() is None:
            fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            try:
                e2e.wait_until(lambda: writer.poll() is not None, "the FIFO writer's end")
            finally:
                os.close(fd)
        writer.wait(timeout=30)

    test.addCleanup(release)
    test.fifo_writer = writer
    test.fifo_path = path
    # The writer is waiting in its open before the check starts.
    e2e.wait_until(lambda: wait_channel(writer.pid) == "wait_for_partner" or writer.poll() is not None,
                   "the FIFO writer's wait for a reader")


def fifo_writer_untouched(test, case, root, check):
    writer = case.fifo_writer
    test.assertIsNone(writer.poll(), "the check let the FIFO's writer through: %r" % check)
    fd = os.open(case.fifo_path, os.O_RDONLY)
    try:
        test.assertEqual(b"x", os.read(fd, 1))
    finally:
        os.close(fd)
    test.assertEqual(0, writer.wait(timeout=30))


def wait_channel(pid):
    try:
        return Path("/proc/%d/wchan" % pid).read_text()
    except OSError:
        return ""


def fifo_at_display(test, root):
    display = root / "BBS" / "DISPLAY"
    shutil.rmtree(display)
    os.mkfifo(display)


def outside_target(test):
    folder = Path(tempfile.mkdtemp(prefix="korvel-outside-"))
    test.addCleanup(shutil.rmtree, folder, True)
    return folder


def link_out_of_the_board(test, root):
    data = root / "KORVEL" / "KORVEL.DAT"
    target = outside_target(test) / "KORVEL.DAT"
    shutil.copy(data, target)
    data.unlink()
    os.symlink(target, data)


def foreign_link_out_of_the_board(test, root):
    link_out_of_the_board(test, root)
    os.lchown(root / "KORVEL" / "KORVEL.DAT", 65534, 65534)


def full_display_disk(test, root):
    display = root / "BBS" / "DISPLAY"
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(display)], check=True)
    test.addCleanup(subprocess.run, ["umount", "-l", str(display)], check=False)
    with open(display / "FILLER", "wb", buffering=0) as filler:
        try:
            while True:
                filler.write(b"\0" * 4096)
        except OSError:
            pass


def hung_node_record(test, root):
    mountpoint = outside_target(test)
    fuse = HungFuse(mountpoint)
    test.addCleanup(fuse.close)
    path = root.joinpath(*NODE1, "NODE.DAT")
    path.unlink()
    os.symlink(mountpoint / HUNG_NAME.decode(), path)


def needs_root_and_fuse():
    return None if fuse_usable() else "needs root and /dev/fuse"


def needs_root():
    return None if IS_ROOT else "needs root"


# name, board change (test, root), why to skip (None to run), exit code, findings as (start of
# the line, a phrase it holds), the message of the result line, whether a run made right after
# is quick and must end with the result line's exit code, a last look (test, root, check).
CASES = [
    ("dangling link at KORVEL.DAT", dangling_door_data, None, 1,
     [("error KORVEL.DAT:", "a symbolic link that leads nowhere"),
      ("warning KORVEL.DAT:", "a symbolic link to \"GONE/KORVEL.DAT\", which leads nowhere")],
     "\"ERROR: Unable to create Door Data File\"", True, None),
    ("dangling link at a bulletin", dangling_bulletin, None, 1,
     [("error DOORS.BBS:", "a symbolic link that leads nowhere; a run cannot create the file")],
     "\"ERROR: Unable to create ASCII Bulletin!\"", True, None),
    # A run waits 72 s for the guard, and goes on once it is let go: a warning, with the
    # message it shows when the guard is still held then.
    ("guard byte held", guard_byte_held, None, 2,
     [("warning KORVEL.DAT:", "the sharing claims' guard byte"),
      ("warning KORVEL.DAT:", "seen held for all of the check's"),
      ("warning KORVEL.DAT:", "then shows \"ERROR: Unable to open Door Data File\"")],
     "a run would complete", False, None),
    ("a lock holder names itself with control bytes", hostile_lock_holder, None, 2,
     [("warning CALLERS.LOG:", "busy: process "),
      ("warning CALLERS.LOG:", "\"\\x1B[2J\\x9B1mNODE\" holds a lock on bytes 0 to 999999998")],
     "a run would complete", False, None),
    # A run refuses the ESC in line 5 before it reads the log; the check still shows the
    # batch door's menu word, whose menu file is not there either.
    ("control bytes in the board's texts", control_bytes_in_texts, None, 1,
     [("ok config line 1:", "\"The \\x85\\x9B2J Board\""),
      ("ok config line 5:", "\"DO\\x1B[2JRS\\x9B\" = BulletinName"),
      ("error config line 5:", "holds a control character (byte 0x1B at column 3)"),
      ("warning door line 2:", "menu word \"M\\x1B]0;x\\x07N\""),
      ("error M\\x1B]0;x\\x07N.MNU:", "not there")],
     "\"Configuration line 5 holds a control character\"", True, None),
    ("FIFO with a writer waiting at NODE.DAT", fifo_writer_at(*NODE1, "NODE.DAT"), None, 1,
     [("error NODE.DAT:", "no plain file")], "\"ERROR Opening NODE.DAT!\"", False,
     fifo_writer_untouched),
    ("FIFO with a writer waiting at CALLERS.LOG", fifo_writer_at("BBS", "MWORK", "CALLERS.LOG"),
     None, 1, [("error CALLERS.LOG:", "no plain file")],
     "\"Error opening file: ..\\BBS\\MWORK\\CALLERS.LOG!\"", False, fifo_writer_untouched),
    ("FIFO with a writer waiting at DOORS.MNU", fifo_writer_at(*NODE1, "NWORK", "DOORS.MNU"),
     None, 1, [("error DOORS.MNU:", "no plain file")], "\"ERROR Opening DOORS.MNU!\"", False,
     fifo_writer_untouched),
    ("FIFO at DISPLAY", fifo_at_display, None, 1,
     [("error DISPLAY:", "no plain file (a device, a pipe or a socket); a run must find a "
                         "directory there"),
      ("error DOORS.BBS:", "something on the way to it is no directory")],
     "\"ERROR: Unable to create ASCII Bulletin!\"", True, None),
    ("a link of one's own out of the board", link_out_of_the_board, None, 2,
     [("warning KORVEL.DAT:", "outside the board's directories")],
     "a run would complete", True, None),
    # The refusal is the run's rule for every file it opens; a run here is not made, since the
    # rule is the platform's and a run on this build is not its test. Run as root, the check
    # first finds what a root run ends at before it opens anything: a link of another user's
    # on the way, which it names as well.
    ("another user's link out of the board", foreign_link_out_of_the_board, needs_root, 1,
     [("warning KORVEL.DAT:", "outside the board's directories"),
      ("error KORVEL.DAT:", "belongs to user 65534, its target to user 0, and the check runs as "
                            "neither: a run refuses to follow it, to read or to write"),
      ("error KORVEL.DAT:", "KORVEL/KORVEL.DAT\", a symbolic link owned by user ")],
     "\"ERROR: Board files may be changed by other users!\"", False, None),
    ("full disk under DISPLAY", full_display_disk, needs_root, 1,
     [("error DOORS.BBS:", "no free block left for this user: a run's writes of it fail")],
     "\"ERROR: Unable to write ASCII Bulletin!\"", True, None),
    # A run waits as long as the file system does not answer: it is not made.
    ("NODE.DAT on a file system that does not answer", hung_node_record, needs_root_and_fuse, 1,
     [("error NODE.DAT:", "does not answer: a call of the host on it took longer than 5 seconds")],
     "as long as it does not answer", False, None),
]

class Case:
    """What a board change leaves behind for its case: cleanups, run when the case ends."""

    def __init__(self, stack):
        self.addCleanup = stack.callback
        self.fifo_writer = None
        self.fifo_path = None


RESULT_CODE = re.compile(r"\(exit code (\d+)\); the check's own exit code \d+$")


class CheckBounds(unittest.TestCase):
    def setUp(self):
        if e2e.runs_windows_host():
            self.skipTest("FIFOs, links, mounts and process names of Linux")

    def test_cases(self):
        for name, prepare, skip, code, findings, result, run_after, last_look in CASES:
            with self.subTest(case=name):
                why = skip() if skip else None
                if why:
                    print("skipped %r: %s" % (name, why), file=sys.stderr)
                    continue
                self.check_case(prepare, code, findings, result, run_after, last_look)

    def check_case(self, prepare, code, findings, result, run_after, last_look):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        with contextlib.ExitStack() as stack:
            case = Case(stack)
            prepare(case, root)
            done = subprocess.run(e2e.faked_clock(test_check.FAKETIME) + e2e.korvel_command()
                                  + ["--check", "KORVEL.1"], cwd=str(root / "KORVEL"),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=e2e.child_environment(),
                                  timeout=60)
            report = done.stdout
            text = report.decode("cp437")
            shown = "exit code %d, report:\n%s%s" % (done.returncode, text,
                                                     done.stderr.decode("utf-8", "replace"))
            self.assertIsNone(RAW_CONTROL.search(report), "a raw control byte in\n" + shown)
            self.assertEqual(code, done.returncode, shown)
            lines = text.splitlines()
            self.assertTrue(lines and lines[-1].startswith("result: "), shown)
            self.assertIn(result, lines[-1], shown)
            for start, phrase in findings:
                self.assertTrue(any(l.startswith(start) and phrase in l for l in lines),
                                "no line %r with %r in\n%s" % (start, phrase, shown))
            if last_look:
                last_look(self, case, root, text)
            if run_after:
                named = RESULT_CODE.search(lines[-1])
                self.assertIsNotNone(named, shown)
                run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
                self.assertEqual(int(named.group(1)), run.returncode,
                                 "the check said:\n%s\nthe run: %r" % (shown, run))

    def test_a_report_that_cannot_be_written_ends_with_exit_code_1(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        check = e2e.korvel_command() + ["--check", "KORVEL.1"]
        outputs = [("a full device", check, open("/dev/full", "wb")),
                   ("a closed output", ["sh", "-c", 'exec "$@" >&-', "sh"] + check, None)]
        for what, command, output in outputs:
            with self.subTest(output=what):
                done = subprocess.run(command, cwd=str(root / "KORVEL"), stdin=subprocess.DEVNULL,
                                      stdout=output, stderr=subprocess.PIPE, timeout=60)
                if output:
                    output.close()
                self.assertEqual(1, done.returncode, done.stderr)


if __name__ == "__main__":
    e2e.main()
