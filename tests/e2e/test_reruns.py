#!/usr/bin/env python3
"""Runs of one node on the same call again: each door line of a call is counted once by the
node, whatever the sysop runs again, and a run that failed half way is finished by the next
one. KORVEL.DAT is read after each run."""
import shutil
import sys
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import korvel_e2e as e2e  # noqa: E402

BOARD = e2e.board_module()
NODE1 = r"..\BBS\NODE1"
MENU = ("BBS", "NODE1", "NWORK", "MESSAGE.MNU")


def uses(root):
    """Door name -> uses, from KORVEL/KORVEL.DAT (slots the bulletin pass purged left out)."""
    path = root / "KORVEL" / "KORVEL.DAT"
    data = path.read_bytes() if path.exists() else b""
    counted = {}
    for at in range(0, len(data) - 51, 52):
        raw = data[at:at + 52]
        name = raw[1:1 + raw[0]].decode("cp437")
        if name == "<deleted>":
            continue
        counted[name] = counted.get(name, 0) + int.from_bytes(raw[38:40], "little")
    return counted


def added(before, after):
    return {name: n - before.get(name, 0) for name, n in after.items()
            if n != before.get(name, 0)}


def a_call(caller, start, doors):
    """The lines of a node 1 call, without its separator (append_call writes it)."""
    return BOARD.call(1, caller, start, doors)[1:]


CALL = [("CHESS", 12), (NODE1 + r"\MESS3.BAT", 5), ("TRADE WARS 2002", 20)]
ONCE = {"CHESS": 1, "Offline Mail Door": 1, "TRADE WARS 2002": 1}


def run_plain(root):
    return e2e.run_korvel(root / "KORVEL", "KORVEL.1")


def run_again(root):
    return e2e.run_korvel(root / "KORVEL", "--recount", "KORVEL.1")


def append(caller, start, doors=CALL):
    def step(root):
        e2e.append_call(root, a_call(caller, start, doors))
    return step


def move_menu_away(root):
    path = root.joinpath(*MENU)
    path.rename(path.with_suffix(".OFF"))


def put_menu_back(root):
    path = root.joinpath(*MENU)
    path.with_suffix(".OFF").rename(path)


def move_display_away(root):
    (root / "BBS" / "DISPLAY").rename(root / "BBS" / "DISPLAY.OFF")


def put_display_back(root):
    (root / "BBS" / "DISPLAY.OFF").rename(root / "BBS" / "DISPLAY")


def new_log(root):
    """The old log moved away: a new one with one call of the same lines."""
    log = root / "BBS" / "MWORK" / "CALLERS.LOG"
    log.rename(log.with_suffix(".OLD"))
    log.write_bytes(b"")
    e2e.append_call(root, a_call("SAM WILLIS", 600, CALL))


# Each case: steps (a board change, or a run with its exit code and a text its standard error
# holds, or None), and what KORVEL.DAT gains over the whole case.
RUN = "run"
CASES = [
    ("the same call twice",
     [append("ANNE DUPREE", 600), (RUN, run_plain, 0, None),
      (RUN, run_plain, 0, "is counted already by this node")],
     ONCE),
    ("the same call three times",
     [append("ANNE DUPREE", 600), (RUN, run_plain, 0, None), (RUN, run_plain, 0, None),
      (RUN, run_plain, 0, "is counted already by this node")],
     ONCE),
    ("a failed run, the mend and a run again",
     [append("ANNE DUPREE", 600), move_menu_away, (RUN, run_plain, 1, "MESSAGE.MNU"),
      put_menu_back, (RUN, run_plain, 0, "counted in part by this node (1 of its 3 door lines done): "
                            "counting goes on from the door line on line 5 of the call"),
      (RUN, run_plain, 0, "is counted already")],
     ONCE),
    ("a run that failed at the bulletins, the mend and a run again",
     [append("ANNE DUPREE", 600), move_display_away,
      (RUN, run_plain, 1, "ERROR: Unable to create ASCII Bulletin!"), put_display_back,
      (RUN, run_plain, 0, "is counted already by this node")],
     ONCE),
    ("a new call after a counted one",
     [append("ANNE DUPREE", 600), (RUN, run_plain, 0, None), append("TOM OKAFOR", 700),
      (RUN, run_plain, 0, None)],
     {name: 2 for name in ONCE}),
    ("the same lines as a new call",
     [append("ANNE DUPREE", 600), (RUN, run_plain, 0, None), append("ANNE DUPREE", 600),
      (RUN, run_plain, 0, None)],
     {name: 2 for name in ONCE}),
    ("a new log",
     [append("ANNE DUPREE", 600), (RUN, run_plain, 0, None), new_log, (RUN, run_plain, 0, None)],
     {name: 2 for name in ONCE}),
    ("counted again on purpose",
     [append("ANNE DUPREE", 600), (RUN, run_plain, 0, None), (RUN, run_again, 0, None),
      (RUN, run_plain, 0, "is counted already")],
     {name: 2 for name in ONCE}),
    ("a call that grew after its run",
     [append("ANNE DUPREE", 600, CALL[:1]), (RUN, run_plain, 0, None),
      lambda root: BOARD.write_text(str(root / "BBS" / "MWORK" / "CALLERS.LOG"),
                                    a_call("X", 600, CALL[1:])[2:], append=True),
      (RUN, run_plain, 0, "counted in part"), (RUN, run_plain, 0, "counted already")],
     ONCE),
]


class RerunsOfOneNode(unittest.TestCase):
    def test_each_door_line_is_counted_once(self):
        for name, steps, gained in CASES:
            with self.subTest(case=name):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                before = uses(root)
                for step in steps:
                    if isinstance(step, tuple):
                        _, runner, code, said = step
                        run = runner(root)
                        self.assertEqual(code, run.returncode, run)
                        if said is not None:
                            self.assertIn(said, run.stderr, run)
                    else:
                        step(root)
                self.assertEqual(gained, added(before, uses(root)))

    def test_a_call_counted_already_says_so_and_rewrites_the_bulletins(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        append("ANNE DUPREE", 600)(root)
        self.assertEqual(0, run_plain(root).returncode)
        bulletin = root / "BBS" / "DISPLAY" / "DOORS.BBS"
        bulletin.write_bytes(b"")
        data = (root / "KORVEL" / "KORVEL.DAT").read_bytes()
        run = run_plain(root)
        self.assertEqual(0, run.returncode, run)
        self.assertIn("Call counted already by this node...", run.lines(), run)
        self.assertNotIn("Found door use...CHESS", run.lines(), run)
        self.assertIn("korvel --recount KORVEL.1 counts it again", run.stderr, run)
        self.assertNotEqual(b"", bulletin.read_bytes())
        self.assertEqual(data, (root / "KORVEL" / "KORVEL.DAT").read_bytes())

    def test_the_check_says_what_the_node_counted_of_the_call(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        append("ANNE DUPREE", 600)(root)
        stages = [
            (lambda: None, "not counted yet by this node"),
            (lambda: (move_menu_away(root), run_plain(root), put_menu_back(root)),
             "counted in part by this node (\"KORVEL1.CNT\"): 1 of its 3 door lines done; a run "
             "goes on from the door line on line 5"),
            (lambda: run_plain(root), "counted already by this node"),
        ]
        for prepare, said in stages:
            with self.subTest(said=said):
                prepare()
                check = e2e.run_korvel(root / "KORVEL", "--check", "KORVEL.1")
                self.assertIn(said, check.screen, check)

    def test_a_run_in_another_directory_is_refused_and_writes_nothing(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        self.assertEqual(0, run_plain(root).returncode)
        elsewhere = root / "ELSEWHERE"
        elsewhere.mkdir()
        shutil.copy(root / "KORVEL" / "KORVEL.1", elsewhere / "KORVEL.1")
        before = e2e.snapshot(root)
        run = e2e.run_korvel(elsewhere, "KORVEL.1")
        self.assertEqual(1, run.returncode, run)
        self.assertIn("ERROR: Door Data File not found, but the Bulletins list doors", run.lines(),
                      run)
        line = run.stderr.splitlines()[0]
        self.assertIn(e2e.host_path(elsewhere / "KORVEL.DAT"), line)
        self.assertIn(e2e.host_path(root / "BBS" / "DISPLAY" / "DOORS.BBS") + " lists 6 doors",
                      line)
        self.assertIn("run korvel in the directory that holds the board's KORVEL.DAT", line)
        self.assertIn("remove the bulletins too", line)
        self.assertEqual(before, e2e.snapshot(root))

    def test_a_first_run_still_counts(self):
        # No bulletins yet, or bulletins that list no door: the run starts KORVEL.DAT.
        for bulletin_text in (None, b"@CLS@\r\n"):
            with self.subTest(bulletins=bulletin_text):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                (root / "KORVEL" / "KORVEL.DAT").unlink()
                for name in ("DOORS.BBS", "DOORS.ANS"):
                    path = root / "BBS" / "DISPLAY" / name
                    if bulletin_text is None:
                        path.unlink(missing_ok=True)
                    else:
                        path.write_bytes(bulletin_text)
                run = run_plain(root)
                self.assertEqual(0, run.returncode, run)
                self.assertNotEqual({}, uses(root))


if __name__ == "__main__":
    e2e.main()
