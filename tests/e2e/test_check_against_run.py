#!/usr/bin/env python3
"""The check held against the run: on every board of the check's tests, of its menu tests and
of the error tests, on the boards of the check of several nodes at once (each node run in turn), and on boards made for what the check must foresee (a door data file of 1,400,000 records, the
lock under which doors are added held by another process, totals at their limit), `korvel
--check` and then a run, another process holding the same region during both. The run ends
with the exit code that the check's result line names, and the doors whose uses the check says
a run records are exactly those whose uses rose in KORVEL.DAT. The runs go under the faked clock
that runs sixty times faster, so a run that waits out its minute of retries takes a second."""
import re
import struct
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402
import test_check  # noqa: E402
import test_check_board  # noqa: E402
import test_check_menus  # noqa: E402
import test_errors  # noqa: E402

RESULT_CODE = re.compile(r"\(exit code (\d+)\); the check's own exit code \d+$")
TEXT = r'"((?:[^"\\]|\\.)*)"'
PLANNED = re.compile(r"^ok record (\d+): %s: a run (?:updates|adds)" % TEXT)
COUNTED = re.compile(r"^ok door line \d+: %s(?: \(menu description %s\))?, .*?: counted: "
                     % (TEXT, TEXT))
DOOR_DATA_STOPS = ("Door Data File",)

NEW_DOOR_LOCK = 0xFFFFFFF0
RECORD = struct.Struct("<B37sHHHHHi")


def door_records(root):
    """KORVEL.DAT's whole records as (name, uses, minutes); none when it is no plain file."""
    path = root / "KORVEL" / "KORVEL.DAT"
    if path.is_symlink() or not path.is_file():
        return []
    data = path.read_bytes()
    out = []
    for at in range(0, len(data) - RECORD.size + 1, RECORD.size):
        length, name, uses, _, _, _, _, minutes = RECORD.unpack_from(data, at)
        out.append((name[:min(length, 37)].decode("cp437"), uses, minutes))
    return out


def first_uses(records):
    """The uses of each name's first record, the one a run updates."""
    uses = {}
    for name, count, _ in records:
        uses.setdefault(name, count)
    return uses


def risen(before, after):
    """The doors whose uses rose: a run updated or added their records."""
    old, new = first_uses(before), first_uses(after)
    return sorted(name for name, uses in new.items()
                  if name != "<deleted>" and uses > old.get(name, 0))


def planned(check):
    return planned_in(check.lines())


def planned_in(lines):
    return sorted(set(m.group(2) for m in map(PLANNED.match, lines) if m))


def counted(check):
    names = set()
    for line in check.lines():
        m = COUNTED.match(line)
        if m:
            names.add((m.group(2) if m.group(2) is not None else m.group(1))[:37])
    return sorted(names)


# ----- boards made for what the check must foresee -----------------------------------------

def door_record(name, uses, minutes, date=e2e.TODAY):
    year, month, day = (int(part) for part in date.split("-"))
    raw = name.encode("cp437")[:37]
    return RECORD.pack(len(raw), raw.ljust(37, b"\0"), uses, year, month, day, 2, minutes)


BIG_FILE_RECORDS = 1400000


def big_door_data(root):
    """1,399,999 records of other doors, all used today, then the record of TRADE WARS 2002,
    which the latest call runs; no deleted slot, so Daily News (also of the call) goes to the
    end. Written in one go."""
    filler = door_record("FILLER", 1, 10) * (BIG_FILE_RECORDS - 1)
    (root / "KORVEL" / "KORVEL.DAT").write_bytes(filler + door_record("TRADE WARS 2002", 88, 4410))


def total_minutes(minutes):
    def prepare(root):
        path = root / "KORVEL" / "KORVEL.DAT"
        data = bytearray(path.read_bytes())
        struct.pack_into("<i", data, 52 + 48, minutes)  # record 1: TRADE WARS 2002
        path.write_bytes(bytes(data))
    return prepare


def minutes_after(expected):
    def verify(test, root, check):
        after = door_records(root)
        test.assertEqual(("TRADE WARS 2002", 89, expected), after[1], check)
        test.assertIsNotNone(test_check.finding(check, "ok record 1:",
                                                "to 89 uses, %d minutes" % expected), check)
    return verify


def big_file_placed(test, root, check):
    test.assertIsNotNone(test_check.finding(check, "ok KORVEL.DAT:", "1400000 records"), check)
    test.assertIsNotNone(test_check.finding(
        check, "ok record 1399999:", '"TRADE WARS 2002": a run updates it from 88 uses'), check)
    test.assertIsNotNone(test_check.finding(
        check, "ok record 1400000:", '"Daily News": a run adds this door as a new record at the '
                                     'end'), check)
    after = door_records(root)
    test.assertEqual(BIG_FILE_RECORDS + 1, len(after))
    test.assertEqual(("TRADE WARS 2002", 89), after[BIG_FILE_RECORDS - 1][:2])
    test.assertEqual(("Daily News", 1), after[BIG_FILE_RECORDS][:2])


def new_door_waits(test, root, check):
    line = test_check.finding(check, "warning KORVEL.DAT:",
                              "holds the lock under which a run adds a new door")
    test.assertIsNotNone(line, check)
    test.assertIn('then shows "ERROR: Reading Door Data File"', line, check)
    test.assertIn("a run would complete", check.lines()[-1], check)


# name, configuration, board change, region held (path, offset, length), a further check.
BIG_FILE_CASE = ("KORVEL.DAT of 1,400,000 records", "KORVEL.1", big_door_data, None,
                 big_file_placed)
MADE_CASES = [
    ("new door, its lock held", "KORVEL.1", None,
     (("KORVEL", "KORVEL.DAT"), NEW_DOOR_LOCK, 1), new_door_waits),
    ("total minutes reach their limit", "KORVEL.1", total_minutes(2147483600), None,
     minutes_after(2147483647)),
    ("total minutes at their limit", "KORVEL.1", total_minutes(2147483647), None,
     minutes_after(2147483647)),
    ("a negative total from elsewhere", "KORVEL.1", total_minutes(-2147483593), None,
     minutes_after(-2147483538)),
]


def all_cases():
    cases = []
    for name, prepare, region, _, _, _ in test_check.CASES:
        if e2e.runs_windows_host() and name in test_check.LINUX_HOST_ONLY:
            continue
        cases.append(("check: " + name, "KORVEL.1", prepare, region, None))
    for name, args, prepare, region, _, _, _ in test_errors.CASES:
        if len(args) != 1:
            continue
        if e2e.runs_windows_host() and name in test_check.WINDOWS_CHECK_CANNOT_TELL:
            continue
        cases.append(("errors: " + name, args[0], prepare, region, None))
    for name, config, steps, _, _, _ in test_check_menus.all_cases():
        cases.append(("menus: " + name, config, test_check_menus.prepare_all(steps), None, None))
    return cases + MADE_CASES


class CheckAgainstRun(unittest.TestCase):
    def check_then_run(self, config, prepare, region):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        undo = prepare(root) if prepare else None
        if undo:
            self.addCleanup(undo)
        before = door_records(root)
        if region:
            # The check sees another process hold a region, and says that a run waits for it:
            # the run made once it is let go does what the check says.
            path, offset, length = region
            with e2e.lock_held(root.joinpath(*path), offset, length):
                check = test_check.run_check(root / "KORVEL", config)
            self.assertEqual(2, check.returncode, check)
            self.assertTrue(any(line.startswith("warning ") and "busy: " in line
                                and "a run waits up to a minute" in line for line in check.lines()),
                            check)
            run = e2e.run_korvel(root / "KORVEL", config, timeout=240)
        else:
            check = test_check.run_check(root / "KORVEL", config)
            run = e2e.run_korvel(root / "KORVEL", config, timeout=240)
        return root, before, check, run

    def test_the_run_ends_as_the_check_says_and_counts_what_it_says(self):
        for case in all_cases():
            with self.subTest(case=case[0]):
                self.check_then_run_agree(*case)

    # On its own, so that a slow host's emulator can be given its own time for it.
    def test_a_door_data_file_of_1400000_records(self):
        self.check_then_run_agree(*BIG_FILE_CASE)

    # Every node of a board checked at once, then each node run in turn: each node's report
    # names its run's exit code and the doors whose uses its run raises.
    def test_each_node_of_a_board_checked_at_once_runs_as_its_report_says(self):
        for name, prepare, _, _, _, _ in test_check_board.CASES:
            if e2e.runs_windows_host() and prepare is test_check_board.both_nodes_one_display:
                continue  # a symbolic link is no plain thing to make there
            with self.subTest(case=name):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                if prepare:
                    prepare(root)
                cwd = root / "KORVEL"
                check = test_check.run_check_of(cwd, ["KORVEL.1", "KORVEL.2"])
                nodes, _ = test_check_board.sections(check)
                self.assertEqual(2, len(nodes), check)
                for number, report in enumerate(nodes, 1):
                    before = door_records(root)
                    run = e2e.run_korvel(cwd, "KORVEL.%d" % number, timeout=240)
                    named = RESULT_CODE.search(report[-1])
                    self.assertIsNotNone(named, check)
                    self.assertEqual(int(named.group(1)), run.returncode,
                                     "%s\nthe run: %r" % (check, run))
                    self.assertEqual(planned_in(report), risen(before, door_records(root)),
                                     "%s\nthe run: %r" % (check, run))

    def check_then_run_agree(self, _name, config, prepare, region, verify):
        root, before, check, run = self.check_then_run(config, prepare, region)
        result = check.lines()[-1] if check.lines() else ""
        named = RESULT_CODE.search(result)
        self.assertIsNotNone(named, check)
        self.assertEqual(int(named.group(1)), run.returncode,
                         "%s\nthe run: %r" % (check, run))
        rose = risen(before, door_records(root))
        self.assertEqual(planned(check), rose, "%s\nthe run: %r" % (check, run))
        # A door the menus let count is recorded unless the door data file stops the run.
        if not any(stop in result for stop in DOOR_DATA_STOPS):
            self.assertEqual(counted(check), rose, check)
        if verify:
            verify(self, root, check)


if __name__ == "__main__":
    e2e.main()
