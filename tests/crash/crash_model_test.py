#!/usr/bin/env python3
"""The persistence model of crash_states.py on small made-up runs: which states a cut may leave."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash_states as model  # noqa: E402

DATA = "/b/KORVEL/KORVEL.DAT"


def contents(start, ops, cut):
    return sorted((dict(files).get(DATA) for files in model.states(start, ops, cut)),
                  key=lambda data: (data is not None, data or b""))


class PersistenceModel(unittest.TestCase):
    def test_a_write_without_a_sync_may_be_lost_at_any_cut(self):
        ops = [("write", DATA, 0, b"new")]
        self.assertEqual(contents({DATA: b"old"}, ops, 1), [b"new", b"old"])

    def test_a_synced_write_stays(self):
        ops = [("write", DATA, 0, b"new"), ("sync", DATA)]
        self.assertEqual(contents({DATA: b"old"}, ops, 2), [b"new"])

    def test_a_sync_keeps_only_its_own_file(self):
        other = "/b/KORVEL/OTHER"
        ops = [("write", other, 0, b"x"), ("write", DATA, 0, b"new"), ("sync", DATA)]
        kept = {dict(files).get(other) for files in model.states({DATA: b"", other: b""}, ops, 3)}
        self.assertEqual(kept, {b"", b"x"})

    def test_writes_are_lost_from_some_point_on_or_one_on_its_own(self):
        ops = [("write", DATA, 0, b"a"), ("write", DATA, 1, b"b"), ("write", DATA, 2, b"c")]
        found = contents({DATA: b"..."}, ops, 3)
        # from a point on: "...", "a..", "ab.", "abc"; one on its own: ".bc", "a.c"
        self.assertEqual(found, sorted([b"...", b"a..", b"ab.", b"abc", b".bc", b"a.c"]))

    def test_a_new_name_needs_its_folder_synced(self):
        ops = [("create", DATA), ("write", DATA, 0, b"new"), ("sync", DATA)]
        self.assertEqual(contents({}, ops, 3), [None, b"new"])
        ops.append(("folder-sync", "/b/KORVEL"))
        self.assertEqual(contents({}, ops, 4), [b"new"])

    def test_a_rename_over_a_file_needs_its_folder_synced(self):
        temp = "/b/KORVEL/KORVEL.TMP"
        ops = [("create", temp), ("write", temp, 0, b"new"), ("sync", temp),
               ("folder-sync", "/b/KORVEL"), ("rename", temp, DATA)]
        # The old file, or the new one under its name: never a mix, never neither.
        self.assertEqual(contents({DATA: b"old"}, ops, 5), [b"new", b"old"])
        ops.append(("folder-sync", "/b/KORVEL"))
        self.assertEqual(contents({DATA: b"old"}, ops, 6), [b"new"])

    def test_an_unsynced_truncate_may_be_lost(self):
        ops = [("truncate", DATA, 0)]
        self.assertEqual(contents({DATA: b"old"}, ops, 1), [b"", b"old"])


class WholeRecords(unittest.TestCase):
    RECORD = model.RECORD

    def test_a_record_neither_before_nor_after_is_found_but_for_the_one_being_written(self):
        before, after = b"a" * self.RECORD * 2, b"b" * self.RECORD * 2
        mixed = b"a" * self.RECORD + b"c" * self.RECORD
        self.assertIsNotNone(model.broken_data(mixed, before, after, None))
        self.assertIsNone(model.broken_data(mixed, before, after, 1))

    def test_a_piece_of_a_record_is_found(self):
        self.assertIsNotNone(model.broken_data(b"a" * 60, b"", b"a" * 52, None))


if __name__ == "__main__":
    unittest.main()
