#!/usr/bin/env python3
"""`korvel --bulletins <ConfigFile>`: a run that stopped after counting is finished by
rewriting the bulletins alone, without counting the call a second time."""
import shutil
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

DISPLAY = ("BBS", "DISPLAY")  # node 1's bulletins
BULLETINS = ("DOORS.BBS", "DOORS.ANS")


def bulletin_names(root):
    return [root.joinpath(*DISPLAY, name) for name in BULLETINS]


class BulletinsOnly(unittest.TestCase):
    def test_a_mended_board_is_finished_without_counting_twice(self):
        # The same board twice: one run through with its display directory in place, the
        # other stopped after counting by a missing display directory, mended, and finished
        # with --bulletins.
        whole = e2e.new_scratch(self)
        e2e.make_board(whole)
        broken = e2e.new_scratch(self)
        e2e.make_board(broken)
        kept = broken / "kept-display"
        shutil.move(str(broken.joinpath(*DISPLAY)), str(kept))

        complete = e2e.run_korvel(whole / "KORVEL", "KORVEL.1")
        self.assertEqual(complete.returncode, 0, complete)
        failed = e2e.run_korvel(broken / "KORVEL", "KORVEL.1")
        self.assertEqual(failed.returncode, 1, failed)
        self.assertIn("ERROR: Unable to create ASCII Bulletin!", failed.screen)
        # The scheduler's log says that the call is counted and how to finish the run.
        e2e.check_failure_line(self, failed, "ERROR: Unable to create ASCII Bulletin!")
        self.assertIn("uses of this call are counted in KORVEL.DAT", failed.stderr)
        self.assertIn("korvel KORVEL.1 rewrites the bulletins without counting again",
                      failed.stderr)

        shutil.move(str(kept), str(broken.joinpath(*DISPLAY)))
        data = broken / "KORVEL" / "KORVEL.DAT"
        for attempt in (1, 2):
            finished = e2e.run_korvel(broken / "KORVEL", "--bulletins", "KORVEL.1")
            self.assertEqual(finished.returncode, 0, finished)
            self.assertNotIn("Found door use", finished.screen)
            # The records as the run that went through left them: every use counted once,
            # the same records purged, however often the bulletins are rewritten.
            self.assertEqual(data.read_bytes(), (whole / "KORVEL" / "KORVEL.DAT").read_bytes(),
                             "after --bulletins %d" % attempt)
            for made, expected in zip(bulletin_names(broken), bulletin_names(whole)):
                self.assertEqual(made.read_bytes(), expected.read_bytes(), made.name)

    def test_its_command_line_and_its_files_end_it_as_a_run(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        before = e2e.snapshot(root)
        for args, code, shown in (
                (["--bulletins"], 1, "Program Usage is as follows:"),
                (["--bulletins", "KORVEL.1", "KORVEL.2"], 1, "Program Usage is as follows:"),
                (["--bulletins", "KORVEL.9"], 1, "Program Usage is as follows:")):
            with self.subTest(args=args):
                run = e2e.run_korvel(root / "KORVEL", *args)
                self.assertEqual(run.returncode, code, run)
                self.assertIn(shown, run.screen)
        self.assertEqual(e2e.snapshot(root), before)

        (root / "KORVEL" / "KORVEL.DAT").unlink()
        run = e2e.run_korvel(root / "KORVEL", "--bulletins", "KORVEL.1")
        self.assertEqual(run.returncode, 1, run)
        self.assertIn("ERROR: Unable to open Door Data File", run.screen)
        self.assertFalse((root / "KORVEL" / "KORVEL.DAT").exists(), "no door data file made")


if __name__ == "__main__":
    e2e.main()
