#!/usr/bin/env python3
"""korvel started the way schedulers and careless setups start it: with standard streams
closed, under a file size limit, with its output going to a reader that has gone, with signals
arriving during the countdown, and on a terminal of any size. Each run is a process of its own.

These runs use the real clock, not faketime: faketime's library opens files of its own before
the program starts, which would take the very descriptors that are closed here. Every board is
compared with a board that the same program ran on in the same minute with nothing closed."""
import os
import pty
import re
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import fcntl
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

BULLETINS = [("BBS", "DISPLAY", "DOORS.BBS"), ("BBS", "DISPLAY", "DOORS.ANS")]
DOOR_DATA = ("KORVEL", "KORVEL.DAT")
SIGNALS = (signal.SIGUSR1, signal.SIGALRM, signal.SIGTERM, signal.SIGHUP)


def closing(*fds):
    """A preexec function that closes the given descriptors in the child."""
    def close():
        for fd in fds:
            os.close(fd)
    return close


def start(root, args=("KORVEL.1",), preexec=None, stdout=None):
    """Starts korvel in root/KORVEL without faketime. One byte waits on standard input, so an
    error screen's countdown ends at once."""
    with tempfile.TemporaryFile() as stdin:
        stdin.write(b"x")
        stdin.seek(0)
        return subprocess.Popen(e2e.korvel_command() + list(args), cwd=str(root / "KORVEL"),
                                stdin=stdin,
                                stdout=subprocess.PIPE if stdout is None else stdout,
                                stderr=subprocess.PIPE, preexec_fn=preexec,
                                env=e2e.child_environment())


def finish(process, timeout=60):
    out, err = process.communicate(timeout=timeout)
    return e2e.Run(process.returncode, out or b"", err or b"")


def read(root, parts):
    path = root.joinpath(*parts)
    return path.read_bytes() if path.exists() else None


def door_record(name, uses, year, month, day, minutes):
    encoded = name.encode("cp437")
    return (bytes([len(encoded)]) + encoded.ljust(37, b"\0") +
            struct.pack("<HHHHHi", uses, year, month, day, 0, minutes))


class ClosedStandardStreams(unittest.TestCase):
    """A descriptor among 0, 1 and 2 that the starter left closed must never become a board
    file: the screen would be written into it, or its bytes read as a key."""

    def boards(self, prepare=None):
        """Two fresh sample boards, the same change made to both."""
        boards = []
        for _ in range(2):
            root = e2e.new_scratch(self)
            e2e.make_board(root)
            if prepare:
                prepare(root)
            boards.append(root)
        return boards

    def check_same_files(self, closed, reference):
        for parts in [DOOR_DATA] + BULLETINS:
            self.assertEqual(read(reference, parts), read(closed, parts), "/".join(parts))

    def test_a_complete_run_with_each_stream_closed(self):
        for fds in [(0,), (1,), (2,), (0, 1, 2)]:
            with self.subTest(closed=fds):
                closed, reference = self.boards()
                run = finish(start(closed, preexec=closing(*fds)))
                self.assertEqual(0, run.returncode, run)
                self.assertEqual(0, finish(start(reference)).returncode)
                self.check_same_files(closed, reference)

    def test_an_error_screen_with_output_closed_leaves_the_door_data_whole(self):
        def no_display(root):
            os.rmdir(root / "BBS" / "DISPLAY")
        closed, reference = self.boards(no_display)
        run = finish(start(closed, preexec=closing(1)))
        self.assertEqual(1, run.returncode, run)
        self.assertEqual("", run.screen, "nothing was shown anywhere")
        expected = finish(start(reference))
        self.assertIn("ERROR: Unable to create ASCII Bulletin!", expected.lines(), expected)
        self.check_same_files(closed, reference)
        self.assertEqual(0, len(read(closed, DOOR_DATA)) % 52)

    def test_closed_input_ends_the_countdown_at_once(self):
        # A bulletin that does not fit under a file size limit ends the run on an error screen
        # while the door data file, the first file that the bulletins' pass opened, is still
        # open with records unread. With input closed no key can ever come, so the screen's
        # countdown ends at once, and the run with the screen's exit code.
        root = e2e.new_scratch(self)
        e2e.make_board(root)

        def closed_and_limited():
            os.close(0)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024, 1024))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # this case is about the key alone
        run = finish(start(root, preexec=closed_and_limited), timeout=20)
        self.assertTrue({"ERROR: Unable to write ASCII Bulletin!",
                         "ERROR: Unable to write ANSI Bulletin!"} & set(run.lines()), run)
        self.assertEqual(1, run.returncode, run)


class FileSizeLimit(unittest.TestCase):
    """A file size limit (ulimit -f) is a full disk: the run ends on the error screen of the
    file that no longer fits, every record written before it whole."""

    def setUp(self):
        if e2e.runs_windows_host():
            self.skipTest("a Linux file size limit: wine, the Windows build's host, does not "
                          "ignore SIGXFSZ, and Windows has no such limit")

    def run_limited(self, root, limit):
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        return finish(start(root, preexec=limited))

    def test_a_bulletin_that_does_not_fit(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        run = self.run_limited(root, 1024)
        self.assertEqual(1, run.returncode, run)
        self.assertTrue({"ERROR: Unable to write ASCII Bulletin!",
                         "ERROR: Unable to write ANSI Bulletin!"} & set(run.lines()), run)
        # The line names the bulletin that did not fit and the host's reason.
        self.assertRegex(run.stderr, r"^korvel: ERROR: Unable to write AN?SI Bulletin!: %s/BBS/"
                         r"DISPLAY/DOORS\.(BBS|ANS): File too large; 2 uses of this call are "
                         r"counted in KORVEL\.DAT \(Daily News, TRADE WARS 2002\)"
                         % re.escape(str(root)), run)

    def test_a_new_door_record_that_does_not_fit(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        today = time.localtime()
        records = b"".join(door_record("FILLER %d" % n, 3, today.tm_year, today.tm_mon,
                                       today.tm_mday, 12) for n in range(19))
        root.joinpath(*DOOR_DATA).write_bytes(records)
        run = self.run_limited(root, 1024)
        self.assertEqual(1, run.returncode, run)
        self.assertIn("ERROR: Unable to write to Door Data File", run.lines(), run)
        self.assertIn("korvel: ERROR: Unable to write to Door Data File: %s: File too large; "
                      "door lines left: ..\\BBS\\NODE1\\MAIN7.BAT, TRADE WARS 2002"
                      % root.joinpath(*DOOR_DATA), run.stderr, run)
        self.assertEqual(records, read(root, DOOR_DATA)[:len(records)])


class OutputReaderGone(unittest.TestCase):
    def test_a_complete_run_whose_log_reader_has_gone_exits_0(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        reference = e2e.new_scratch(self)
        e2e.make_board(reference)
        reader, writer = os.pipe()
        os.close(reader)
        try:
            run = finish(start(root, stdout=writer))
        finally:
            os.close(writer)
        self.assertEqual(0, run.returncode, run)
        self.assertEqual(0, finish(start(reference)).returncode)
        for parts in [DOOR_DATA] + BULLETINS:
            self.assertEqual(read(reference, parts), read(root, parts), "/".join(parts))


class TerminalInput(unittest.TestCase):
    """Standard input a terminal (the program switches it to raw keys): however the program
    ends, the terminal's mode comes back."""

    def start_on_terminal(self, root, args, stdout):
        primary, secondary = pty.openpty()
        self.addCleanup(os.close, primary)
        before = termios.tcgetattr(secondary)

        def controlling_terminal():
            # The signals sent here take their default course, whatever this test's own
            # starter chose to ignore.
            for sig in SIGNALS:
                signal.signal(sig, signal.SIG_DFL)
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        process = subprocess.Popen(e2e.korvel_command() + list(args), cwd=str(root / "KORVEL"),
                                   stdin=secondary, stdout=stdout, stderr=subprocess.PIPE,
                                   preexec_fn=controlling_terminal, env=e2e.child_environment())
        return process, secondary, before

    def mode(self, fd):
        attributes = termios.tcgetattr(fd)
        return attributes[3] & (termios.ICANON | termios.ECHO)

    def finish_on_terminal(self, process, secondary, before):
        try:
            process.wait(timeout=30)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
        self.assertEqual(before[3] & (termios.ICANON | termios.ECHO), self.mode(secondary))
        os.close(secondary)
        return process.returncode

    def test_a_complete_run_whose_output_reader_has_gone(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        reader, writer = os.pipe()
        os.close(reader)
        process, secondary, before = self.start_on_terminal(root, ["KORVEL.1"], writer)
        os.close(writer)
        self.assertEqual(0, self.finish_on_terminal(process, secondary, before))

    def test_a_signal_during_the_countdown(self):
        if e2e.runs_windows_host():
            self.skipTest("Linux signals: wine takes SIGUSR1 and others for itself; the Windows "
                          "build's Ctrl-C is tested in tmux")
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        for sig in SIGNALS:
            with self.subTest(signal=sig.name):
                reader, writer = os.pipe()
                # No argument: the usage screen, whose countdown no key ends.
                process, secondary, before = self.start_on_terminal(root, [], writer)
                os.close(writer)
                try:
                    # The screen is written as text just before the countdown starts.
                    e2e.wait_until(lambda: os.read(reader, 65536), "the usage screen")
                    time.sleep(0.3)
                    process.send_signal(sig)
                finally:
                    os.close(reader)
                self.assertEqual(-sig, self.finish_on_terminal(process, secondary, before))


class HugeWindow(unittest.TestCase):
    def test_a_huge_terminal_costs_no_more_memory(self):
        if e2e.runs_windows_host():
            self.skipTest("wine's console cannot take a terminal of 65535 x 65535; a Windows "
                          "console window is bounded by the screen")
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        primary, secondary = pty.openpty()
        fcntl.ioctl(secondary, termios.TIOCSWINSZ, struct.pack("HHHH", 65535, 65535, 0, 0))
        process = subprocess.Popen(e2e.korvel_command() + ["KORVEL.1"], cwd=str(root / "KORVEL"),
                                   stdin=subprocess.DEVNULL, stdout=secondary,
                                   stderr=subprocess.PIPE, env=e2e.child_environment())
        os.close(secondary)
        output = b""
        try:
            while True:
                try:
                    chunk = os.read(primary, 65536)
                except OSError:  # EIO: the program has ended and closed the terminal
                    break
                if not chunk:
                    break
                output += chunk
            _, status, usage = os.wait4(process.pid, 0)
        finally:
            os.close(primary)
            process.stderr.close()
        process.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual(0, process.returncode, output)
        self.assertIn(b"Log Processing Complete", output)
        # A window of 65535 x 65535 cells would take 8 GiB.
        self.assertLess(usage.ru_maxrss, 256 * 1024, "KiB at most")


if __name__ == "__main__":
    e2e.main()
