#!/usr/bin/env python3
"""korvel in a real 80 x 25 terminal (a tmux pane with a server of the test's own): the banner,
the rows of the scan and an error screen in their places and colours, the countdown ended by a
key pressed in the terminal, and the terminal left as it was found."""
import shlex
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

YELLOW, LIGHT_MAGENTA, LIGHT_CYAN, WHITE, GREY, CYAN = 14, 13, 11, 15, 7, 3
TITLE = "Zelkor Door Usage Bulletin Generator v. 3.0"


class Terminal(unittest.TestCase):
    def setUp(self):
        e2e.require_pyte()
        self.root = e2e.new_scratch(self)
        e2e.make_board(self.root)
        self.work = self.root / "KORVEL"
        self.tmux = e2e.Tmux(self, self.root)

    def start(self, script):
        """Runs a bash script in the pane; the pane stays open after it, for reading."""
        self.tmux.start(script + "; exec sleep 600", self.work)

    def finished(self, name):
        return wait_for_file(self.work / name)

    def assert_colour(self, screen, row, first, last, colour):
        self.assertEqual({colour}, e2e.row_colours(screen, row, first, last),
                         "row %d, columns %d to %d: %r" % (row, first, last,
                                                          e2e.row_text(screen, row)))

    def test_banner_and_scan_rows(self):
        self.start("%s KORVEL.1; echo $? > rc" % e2e.korvel_shell_command())
        self.assertEqual("0", self.finished("rc"))
        screen = self.tmux.settled_screen()
        self.assertEqual(" " * 18 + TITLE, e2e.row_text(screen, 1))
        self.assert_colour(screen, 1, 19, 61, YELLOW)
        second = e2e.row_text(screen, 2)
        first = len(second) - len(second.lstrip()) + 1
        self.assertEqual(41 - len(second.strip()) // 2, first, "not centred: %r" % second)
        self.assert_colour(screen, 2, first, len(second), LIGHT_MAGENTA)
        for row, door in ((5, "Daily News"), (6, "TRADE WARS 2002")):
            self.assertEqual(" " * 9 + "Found door use..." + door, e2e.row_text(screen, row))
            self.assert_colour(screen, row, 10, 26, LIGHT_CYAN)
            self.assert_colour(screen, row, 27, 26 + len(door), WHITE)
        self.assertEqual("", e2e.row_text(screen, 7))  # the status row, blanked
        complete = "Log Processing Complete...Updating Bulletins..."
        self.assertEqual(" " * 9 + complete, e2e.row_text(screen, 8))
        self.assert_colour(screen, 8, 10, 9 + len(complete), YELLOW)

    def test_error_screen_waits_for_a_key_and_leaves_the_terminal_as_it_was(self):
        # The key that ends the countdown is not read: it waits for the next program.
        if e2e.runs_windows_host():
            # On Windows the key waits in the console's input for the next program of that
            # console (under wine the console ends with its last Windows program and takes
            # its input along, so a Linux shell could not read it): a batch file runs korvel,
            # then reads a line.
            batch = "\r\n".join(["@echo off", e2e.windows_name(e2e.korvel()),
                                  "echo %ERRORLEVEL% > rc", "set /p key=", "echo [%key%]> key",
                                  ""])
            (self.work / "run.bat").write_bytes(batch.encode("ascii"))
            wine = " ".join(shlex.quote(word) for word in e2e.korvel_command()[:-1])
            self.start("stty -g > before; %s cmd /c run.bat; stty -g > after; stty -a > modes"
                       % wine)
        else:
            self.start("stty -g > before; %s; echo $? > rc; stty -g > after; stty -a > modes; "
                       "IFS= read -r -s -t 10 -n 1 key; printf '[%%s]' \"$key\" > key"
                       % e2e.korvel_shell_command())
        screen = e2e.wait_until(self.countdown_shown, "the countdown on row 15")
        self.assertEqual(" " * 18 + TITLE, e2e.row_text(screen, 1))
        usage = "Please check your command line....Program Usage is as follows:"
        self.assertEqual(usage, e2e.row_text(screen, 5))
        self.assert_colour(screen, 5, 1, len(usage), YELLOW)
        self.assertEqual("         USAGE: KORVEL <ConfigFile>", e2e.row_text(screen, 7))
        self.assert_colour(screen, 7, 10, 15, WHITE)
        self.assert_colour(screen, 7, 17, 35, LIGHT_MAGENTA)
        self.assertEqual("       Example: KORVEL KORVEL.1", e2e.row_text(screen, 11))
        self.assert_colour(screen, 11, 8, 15, YELLOW)
        self.assert_colour(screen, 11, 17, 31, WHITE)
        self.assert_colour(screen, 15, 1, 36, GREY)
        self.assert_colour(screen, 15, 37, 38, CYAN)
        self.assert_colour(screen, 15, 40, 47, GREY)
        self.assertNotIn(self.work / "rc", list(self.work.iterdir()), "ended before the key")

        self.tmux.send_keys("x")
        self.assertEqual("1", self.finished("rc"))
        if e2e.runs_windows_host():
            self.tmux.send_keys("Enter")  # ends the batch file's line
        self.assertEqual("[x]", self.finished("key"))
        self.assertEqual(self.finished("before"), self.finished("after"))
        modes = self.finished("modes").split()
        self.assertIn("icanon", modes)
        self.assertIn("echo", modes)

    def test_ctrl_c_ends_the_program_and_leaves_the_terminal_as_it_was(self):
        # The shell traps SIGINT so that it outlives the program's end and reports it.
        self.start("trap : INT; stty -g > before; %s; echo $? > rc; stty -g > after"
                   % e2e.korvel_shell_command())
        e2e.wait_until(self.countdown_shown, "the countdown on row 15")
        self.tmux.send_keys("C-c")
        # Not a complete run, nor an error screen's end: on Linux the shell's 130 (SIGINT), on
        # Windows STATUS_CONTROL_C_EXIT (under wine its low byte, 58).
        self.assertEqual("58" if e2e.runs_windows_host() else "130", self.finished("rc"))
        self.assertEqual(self.finished("before"), self.finished("after"))

    def countdown_shown(self):
        screen = self.tmux.screen()
        return screen if e2e.COUNTDOWN_ROW.match(e2e.row_text(screen, 15)) else None


def wait_for_file(path):
    """The text of a file that a shell command writes whole with a line end, once it is there."""
    def ready():
        text = path.read_text() if path.exists() else ""
        return text if text.endswith("\n") or text.endswith("]") else None
    return e2e.wait_until(ready, "%s to be written" % path.name).strip()


if __name__ == "__main__":
    e2e.main()
