#!/usr/bin/env python3
"""korvel --check beside a live board: the nodes run again and again, one after another on each
node, while checks run beside them. A node holds a bulletin, a record or the caller log for a
moment at a time, and a run waits for what another holds: so no check may say that a run
would fail (exit code 1) while every run succeeds, nor may the checks beside each other."""
import sys
import threading
import time
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402
import test_check  # noqa: E402

# How long the nodes run in their loops.
SECONDS = 6.0
# The sample board's two nodes, and four more configurations of theirs (each with its own
# record of the call it counted), so that most of the time some node holds something.
NODES = tuple("KORVEL.%d" % n for n in range(1, 7))
# The checks that run at once beside them.
CHECKS = 3


def more_nodes(root):
    folder = root / "KORVEL"
    for n in range(3, len(NODES) + 1):
        source = folder / ("KORVEL.%d" % (2 - n % 2))
        (folder / ("KORVEL.%d" % n)).write_bytes(source.read_bytes())


class LiveBoard(unittest.TestCase):
    def test_no_check_beside_running_nodes_says_a_run_would_fail(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        more_nodes(root)
        cwd = root / "KORVEL"
        stop = threading.Event()
        runs = []

        def node_loop(config):
            while not stop.is_set():
                runs.append((config, e2e.run_korvel(cwd, config)))

        checks = []

        # Checks beside each other too: each holds the caller log and a menu for a moment,
        # and its probes of a lock take the lock for a moment on a host without a lock test.
        def check_loop(first):
            turn = first
            while not stop.is_set():
                checks.append(test_check.run_check_of(cwd, list(NODES)))
                checks.append(test_check.run_check(cwd, NODES[turn % len(NODES)]))
                turn += 1

        loops = [threading.Thread(target=node_loop, args=(config,)) for config in NODES]
        loops += [threading.Thread(target=check_loop, args=(n,)) for n in range(CHECKS)]
        for loop in loops:
            loop.start()
        try:
            time.sleep(SECONDS)
        finally:
            stop.set()
            for loop in loops:
                loop.join()
        self.assertTrue(runs and checks)
        for config, run in runs:
            self.assertEqual(0, run.returncode, "%s: %r" % (config, run))
        for check in checks:
            self.assertNotEqual(1, check.returncode, check)
            # A hold seen is a warning with the run's minute, never an error.
            for line in check.lines():
                if "busy: " in line:
                    self.assertTrue(line.startswith("warning "), check)
                    self.assertIn("a run waits up to a minute", line, check)


if __name__ == "__main__":
    e2e.main()
