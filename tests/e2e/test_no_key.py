#!/usr/bin/env python3
"""Runs with nobody at the screen, as a scheduler starts them: standard input at its end (the
null device, a pipe whose writer has gone, an empty file) ends an error screen's countdown at
once, with the screen written as always and its exit code; a pipe that stays open keeps the
minute, until its writer goes. These runs take the real clock, so a countdown that waited would
take its whole minute; the bounds below only stop a run that hangs."""
import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

HANG_GUARD = 20  # seconds: far below the minute of a countdown, far above a run's own time


def null_device():
    return open(os.devnull, "rb")


def closed_pipe():
    reader, writer = os.pipe()
    os.close(writer)
    return os.fdopen(reader, "rb")


def empty_file():
    return tempfile.TemporaryFile()


# The name, how to open it, and whether the Windows build under wine can tell its end: wine
# cannot peek into a host pipe (the peek fails as not supported, open or not), so there a pipe
# keeps the minute whatever its writer does. Windows' own pipes are told apart by the Windows
# host's tests.
INPUTS = [("the null device", null_device, True),
          ("a pipe whose writer has gone", closed_pipe, False),
          ("an empty file", empty_file, True)]
WINE_PIPES = "wine cannot peek into a host pipe"


def wrong_node_path(root):
    e2e.set_config_line(root, 1, 4, "..\\BBS\\NODE9")


# Name, arguments, how the board is changed, the expected screen (tests/e2e/expected/screens).
SCREENS = [
    ("usage screen", [], None, "usage-no-argument"),
    ("configuration error screen", ["KORVEL.1"], wrong_node_path, "config-node-path"),
]


def board(test, prepare):
    root = e2e.new_scratch(test)
    e2e.make_board(root)
    if prepare:
        prepare(root)
    return root


def start(cwd, args, stdin):
    return subprocess.Popen(e2e.korvel_command() + list(args), cwd=str(cwd), stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=e2e.child_environment())


def finish(process, timeout=HANG_GUARD):
    try:
        stdout, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        stdout, stderr = process.communicate()
        raise AssertionError("still waiting after %d s: %r"
                             % (timeout, e2e.Run(-1, stdout, stderr)))
    return e2e.Run(process.returncode, stdout, stderr)


class NoKeyCanCome(unittest.TestCase):
    def test_an_input_at_its_end_ends_the_countdown_at_once(self):
        for screen, args, prepare, expected in SCREENS:
            for what, opened, under_wine in INPUTS:
                with self.subTest(screen=screen, input=what):
                    if e2e.runs_windows_host() and not under_wine:
                        self.skipTest(WINE_PIPES)
                    root = board(self, prepare)
                    with opened() as stdin:
                        run = finish(start(root / "KORVEL", args, stdin))
                    self.assertEqual(1, run.returncode, run)
                    self.assertEqual(1, len(run.stderr.splitlines()), run)
                    self.assertTrue(run.stderr.startswith("korvel: "), run)
                    # The screen as a run with a key shows it: the count at 60.
                    e2e.assert_transcript(self, run)
                    e2e.check_expected(self, "screens/%s.txt" % expected, run.screen.encode())

    def test_an_open_pipe_keeps_the_minute_until_its_writer_goes(self):
        for screen, args, prepare, _ in SCREENS:
            with self.subTest(screen=screen):
                root = board(self, prepare)
                reader, writer = os.pipe()
                try:
                    process = start(root / "KORVEL", args, reader)
                finally:
                    os.close(reader)
                try:
                    time.sleep(2)
                    waiting = process.poll() is None
                    if e2e.runs_windows_host():  # the pipe's end is not seen there either
                        process.kill()
                finally:
                    os.close(writer)  # nothing can come now: the countdown ends
                run = finish(process)
                self.assertTrue(waiting, "ended with the pipe still open: %r" % run)
                if e2e.runs_windows_host():
                    continue
                self.assertEqual(1, run.returncode, run)
                # The count ran on while the pipe was open; the transcript keeps its start.
                e2e.assert_transcript(self, run)
                rows = [line for line in run.lines() if e2e.COUNTDOWN_ROW.match(line)]
                self.assertEqual(["<Press any key to continue, or wait 60 seconds>"], rows, run)

    def test_help_answers_at_once_with_nothing_on_standard_input(self):
        with null_device() as stdin:
            run = finish(start(e2e.new_scratch(self), ["--help"], stdin))
        self.assertEqual(0, run.returncode, run)
        self.assertIn("korvel <ConfigFile>", run.screen)


if __name__ == "__main__":
    e2e.main()
