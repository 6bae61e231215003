#!/usr/bin/env python3
"""Complete runs of korvel on generated boards: the door data file, both bulletins and the
screen are compared byte for byte with the expected files in tests/e2e/expected/<case>/."""
import datetime
import os
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

NODE_DISPLAY = {"KORVEL.1": ("BBS", "DISPLAY"), "KORVEL.2": ("BBS", "NODE2", "DISPLAY")}


def sample(root):
    e2e.make_board(root)


def no_door_data_file(root):
    e2e.make_board(root)
    (root / "KORVEL" / "KORVEL.DAT").unlink()


def sysop_settings(root):
    # Security level 10 counts Daily News (level 10) but not TRADE WARS 2002 (level 20); a
    # door shows **OLD** after 3 days and is purged after 5.
    e2e.make_board(root)
    for number, text in ((6, "10"), (7, "3"), (8, "5")):
        e2e.set_config_line(root, 1, number, text)


def two_pages(root):
    # 16 doors of history and the two new doors of the latest call: a page of 15 and one of 3.
    e2e.make_board(root)
    board = e2e.board_module()
    today = datetime.date.fromisoformat(e2e.TODAY)
    names = ["DOOR %02d" % n for n in range(1, 16)] + ["A DOOR WHOSE NAME HAS 37 CHARACTERS.."]
    data = b"".join(board.door_record(name, n + 1, today - datetime.timedelta(days=n % 9),
                                      13 * n + 5) for n, name in enumerate(names))
    (root / "KORVEL" / "KORVEL.DAT").write_bytes(data)


# name, board, runs: a configuration file to run korvel with, or a step between runs.
CASES = [
    ("sample-node1", sample, ["KORVEL.1"]),
    # The README's job: node 1 after its caller, the next caller on node 2, node 2.
    ("sample-both-nodes", sample, ["KORVEL.1", e2e.add_next_call, "KORVEL.2"]),
    ("new-door-data-file", no_door_data_file, ["KORVEL.1"]),
    ("sysop-settings", sysop_settings, ["KORVEL.1"]),
    ("two-pages", two_pages, ["KORVEL.1"]),
]


class CompleteRuns(unittest.TestCase):
    def test_cases(self):
        for name, board, runs in CASES:
            with self.subTest(case=name):
                self.run_case(name, board, runs)

    def run_case(self, name, board, runs):
        root = e2e.new_scratch(self)
        board(root)
        number = 0
        for step in runs:
            if callable(step):
                step(root)
                continue
            number += 1
            run = e2e.run_korvel(root / "KORVEL", step, key=False)
            self.assertEqual(0, run.returncode, run)
            # Standard error holds only the warnings of what the run skipped, as expected.
            for line in run.stderr.splitlines():
                self.assertTrue(line.startswith("korvel: warning: "), run)
            warnings = "%s/stderr-%d.txt" % (name, number)
            if run.stderr:
                e2e.check_expected(self, warnings, e2e.steady_text(run.stderr, root).encode())
            elif not e2e.REGENERATE:
                self.assertFalse((e2e.EXPECTED / warnings).exists(), "no warning: %r" % run)
            e2e.assert_transcript(self, run)
            e2e.check_expected(self, "%s/screen-%d.txt" % (name, number),
                               e2e.steady_text(run.screen, root).encode())
            display = root.joinpath(*NODE_DISPLAY[step])
        e2e.check_expected(self, name + "/KORVEL.DAT", (root / "KORVEL" / "KORVEL.DAT").read_bytes())
        for bulletin in ("DOORS.BBS", "DOORS.ANS"):
            e2e.check_expected(self, "%s/%s" % (name, bulletin), (display / bulletin).read_bytes())

    def test_a_run_leaves_the_other_display_directory_alone(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        run = e2e.run_korvel(root / "KORVEL", "KORVEL.2", key=False)
        self.assertEqual(0, run.returncode, run)
        self.assertEqual(["DOORS.ANS", "DOORS.BBS"],
                         sorted(p.name for p in (root / "BBS" / "NODE2" / "DISPLAY").iterdir()))
        self.assertEqual([], list((root / "BBS" / "DISPLAY").iterdir()))

    def test_a_run_waits_for_another_nodes_record_lock_and_goes_on_once_it_is_released(self):
        # Another node holds record 0's region of KORVEL.DAT (offset 0, length 52) with an
        # ordinary fcntl lock. Every record region of the scan overlaps it, so the run waits,
        # retrying once a second on the real clock, and records its doors once it is let go.
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        work = root / "KORVEL"
        before = (work / "KORVEL.DAT").read_bytes()
        with e2e.lock_held(work / "KORVEL.DAT", 0, 52):
            with open(os.devnull, "rb") as stdin:
                node = subprocess.Popen(e2e.korvel_command() + ["KORVEL.1"], cwd=str(work),
                                        stdin=stdin, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=e2e.child_environment())
            time.sleep(2.5)
            still_waiting = node.poll() is None
            unchanged = (work / "KORVEL.DAT").read_bytes() == before
        stdout, stderr = node.communicate(timeout=60)
        run = e2e.Run(node.returncode, stdout, stderr)
        self.assertTrue(still_waiting, "the run did not wait for the lock: %r" % run)
        self.assertTrue(unchanged, "KORVEL.DAT changed while another node held record 0")
        self.assertEqual(0, run.returncode, run)
        self.assertNotIn("ERROR", run.screen)
        uses = {line.split("'")[1]: int(line.split(" uses ")[1].split()[0])
                for line in e2e.records((work / "KORVEL.DAT").read_bytes())}
        self.assertEqual(89, uses["TRADE WARS 2002"], "88 earlier uses and this call's one")
        self.assertEqual(1, uses["Daily News"])


if __name__ == "__main__":
    e2e.main()
