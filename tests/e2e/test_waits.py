#!/usr/bin/env python3
"""A run that waits for a file or a region another process holds says so once it has waited
two seconds (of the faked clock), with the file and the holder, and says how long the wait
took when it ends; a run that waits a moment says nothing."""
import re
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402


class Waits(unittest.TestCase):
    def start_holder(self, path, offset, length):
        holder = subprocess.Popen([sys.executable, str(e2e.LOCK_HOLDER), str(path), str(offset),
                                   str(length)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(holder.wait, 30)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.stdin.close)
        self.assertEqual("locked", holder.stdout.readline().decode().strip())
        return holder

    def test_a_region_held_by_a_second_process_is_said_with_its_holder_and_its_length(self):
        # (file, offset, length): the first record of KORVEL.DAT, which the first door's
        # record waits for, and the caller log, which the run locks whole to read it.
        for parts, offset, length in ((("KORVEL", "KORVEL.DAT"), 0, 52),
                                      (("BBS", "MWORK", "CALLERS.LOG"), 0, 999999999)):
            with self.subTest(file=parts[-1]):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                path = root.joinpath(*parts)
                holder = self.start_holder(path, offset, length)
                with tempfile.TemporaryFile() as stdin:
                    korvel = subprocess.Popen(e2e.faked_korvel_command("KORVEL.1"),
                                              cwd=str(root / "KORVEL"), stdin=stdin,
                                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                              env=e2e.child_environment())
                    # The run says it waits before the holder lets go: no timing is guessed.
                    said = korvel.stderr.readline().decode()
                    holder.stdin.close()
                    out, err = korvel.communicate(timeout=120)
                run = e2e.Run(korvel.returncode, out, said.encode() + err)
                self.assertEqual(0, run.returncode, run)
                reason = "a region of it is locked by another process"
                lines = run.stderr.splitlines()
                self.assertEqual(2, len(lines), run)
                # The holder's own name follows its process id where the host tells it (Linux
                # does; a Windows host under wine need not know the other process).
                holder_words = r', by process %d( "[^"]*")?' % holder.pid
                if e2e.runs_windows_host():
                    holder_words = "(%s)?" % holder_words
                self.assertRegex(lines[0], r'^korvel: warning: waiting for %s: %s%s$'
                                 % (re.escape(e2e.host_path(path)), reason, holder_words), run)
                self.assertRegex(lines[1], r"^korvel: warning: waited \d+\.\d seconds for %s$"
                                 % re.escape(e2e.host_path(path)), run)
                # The transcript says the same, between the texts of the window.
                steady = e2e.steady_text(run.screen, root).splitlines()
                board_path = "<board>/" + "/".join(parts)
                waiting = "Waiting for %s: %s" % (board_path, reason)
                self.assertIn(waiting, steady, run)
                if not e2e.runs_windows_host():
                    self.assertRegex(run.screen, re.escape(waiting.replace("<board>", str(root)))
                                     + holder_words, run)
                self.assertIn("Waited <n> seconds for %s" % board_path, steady, run)
                e2e.assert_transcript(self, run)

    def test_a_run_that_meets_no_holder_says_nothing(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, run.returncode, run)
        self.assertEqual("", run.stderr, run)
        self.assertFalse([line for line in run.lines() if line.startswith("Wait")], run)


if __name__ == "__main__":
    e2e.main()
