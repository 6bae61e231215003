#!/usr/bin/env python3
"""Crash states of korvel's runs: a run on a fresh copy of a board is recorded (the preloaded
library of the I/O error injection test, tests/inject/inject.c, with KORVEL_INJECT_TRACE), and
every state that its files could be left in by a power cut at each point of the run is built
from the recording and judged.

The persistence model: a write or truncate is durable once a sync of its file follows it; a new
name is durable once a sync of its folder follows its creation, and a rename once a sync of
both folders follows it. Anything not yet durable at the
cut may be lost. For a cut after the k-th call, the states are those in which
- everything not durable is lost;
- everything not durable is lost from some call on (each such call);
- one call that is not durable is lost on its own (each such call).

Each state is judged:
- at the cut after the run ended with 0: KORVEL.DAT holds every use the run counted (it is as
  the run left it) and both bulletins are whole (as the run left them);
- at every cut: KORVEL.DAT holds whole records only, and every record is as before the run or
  as after it, but for the one record that the run was writing at the cut;
- a next run on the state (the node's record of the call included) ends with 0 and leaves
  every door of the call counted once, as the run alone would, but for the one whose use was
  being written at the cut, which may be counted twice; after a run that ended with 0 it
  counts nothing again.

Prints the number of states judged for each board and every failure; the exit status is 1 when
any state fails.

    crash_states.py --korvel build/korvel --inject build/tests/inject/libkorvel_inject.so
                    [--boards NAME...] [--jobs N]
"""
import argparse
import concurrent.futures
import functools
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "inject"))
# The injection test's board, clock and limits, and its look for a sanitizer runtime.
from ioerr_inject import (FAKETIME, LIBFAKETIME, MAKE_BOARD, RECORD,  # noqa: E402
                          RUN_TIMEOUT, TODAY)
import ioerr_inject  # noqa: E402

DELETED = b"<deleted>"
O_CREAT, O_TRUNC, O_DIRECTORY = 0o100, 0o1000, 0o200000


# Asked once per program: every run and every next run on a state would ask again.
sanitizer_runtime = functools.lru_cache(maxsize=None)(ioerr_inject.sanitizer_runtime)


def run(korvel, inject, root, trace=None):
    """Runs node 1 in root/KORVEL; its exit code (None when it hung)."""
    env = dict(os.environ)
    env["LD_PRELOAD"] = ":".join(sanitizer_runtime(korvel) + [str(inject), LIBFAKETIME])
    env["FAKETIME"] = FAKETIME
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))
    env["KORVEL_INJECT_ROOT"] = str(root)
    if trace is not None:
        env["KORVEL_INJECT_TRACE"] = str(trace)
    with tempfile.TemporaryFile() as key:
        key.write(b"x")  # ends an error screen's countdown at once
        key.seek(0)
        try:
            done = subprocess.run([str(korvel), "KORVEL.1"], cwd=str(root / "KORVEL"), stdin=key,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                                  timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None
    return done.returncode


def files_of(root):
    return {os.path.normpath(str(p)): bytes(p.read_bytes())
            for p in root.rglob("*") if p.is_file()}


def parse(trace):
    """The calls of the trace that change or sync a file: (what, path, ...) in order."""
    paths, folders, ops = {}, set(), []
    for line in trace.read_text().splitlines():
        words = line.split(" ")
        what, fd = words[0], words[1]
        if what == "open":
            flags, path = int(words[2], 8), os.path.normpath(" ".join(words[3:]))
            paths[fd] = path
            if flags & O_DIRECTORY:
                folders.add(path)
                continue
            if flags & O_CREAT:
                ops.append(("create", path))
            if flags & O_TRUNC:
                ops.append(("truncate", path, 0))
        elif what == "pwrite":
            if int(words[2]) < 0:
                raise SystemExit("a write at the file position is not modelled: " + line)
            ops.append(("write", paths[fd], int(words[2]), bytes.fromhex(words[3])))
        elif what == "truncate":
            ops.append(("truncate", paths[fd], int(words[2])))
        elif what in ("fsync", "fdatasync"):
            path = paths[fd]
            ops.append(("folder-sync" if path in folders else "sync", path))
        elif what == "rename":
            if len(words) != 3:
                raise SystemExit("a rename of names with spaces is not modelled: " + line)
            ops.append(("rename", os.path.normpath(words[1]), os.path.normpath(words[2])))
    return ops


def durable_after(ops, cut):
    """For each call before the cut, whether a sync before the cut made it durable."""
    durable = [False] * cut
    synced_files, synced_folders = set(), set()
    for k in range(cut - 1, -1, -1):
        op = ops[k]
        if op[0] == "sync":
            synced_files.add(op[1])
        elif op[0] == "folder-sync":
            synced_folders.add(op[1])
        elif op[0] == "create":
            durable[k] = os.path.dirname(op[1]) in synced_folders
        elif op[0] == "rename":
            durable[k] = (os.path.dirname(op[1]) in synced_folders and
                          os.path.dirname(op[2]) in synced_folders)
        else:
            durable[k] = op[1] in synced_files
        if op[0] in ("sync", "folder-sync"):
            durable[k] = True
    return durable


def apply(start, ops, kept):
    files = {path: bytearray(data) for path, data in start.items()}
    for op, keep in zip(ops, kept):
        if not keep:
            continue
        if op[0] == "create":
            files.setdefault(op[1], bytearray())
        elif op[0] == "write" and op[1] in files:
            data, at, new = files[op[1]], op[2], op[3]
            if len(data) < at:
                data.extend(bytes(at - len(data)))
            data[at:at + len(new)] = new
        elif op[0] == "truncate" and op[1] in files:
            data = files[op[1]]
            del data[op[2]:]
            data.extend(bytes(op[2] - len(data)))
        elif op[0] == "rename" and op[1] in files:
            files[op[2]] = files.pop(op[1])
    return {path: bytes(data) for path, data in files.items()}


def states(start, ops, cut):
    """The states a cut after `cut` calls may leave, each once: {files: model}."""
    durable = durable_after(ops, cut)
    found = {}

    def add(kept, model):
        files = apply(start, ops[:cut], kept)
        found.setdefault(tuple(sorted(files.items())), model)

    add([True] * cut, "all kept")
    for j in range(cut):
        add([k < j or durable[k] for k in range(cut)], "lost from call %d on" % (j + 1))
    for j in range(cut):
        if not durable[j]:
            add([k != j for k in range(cut)], "call %d lost" % (j + 1))
    return found


def uses(data):
    """Door name -> uses of the live records of KORVEL.DAT."""
    counted = {}
    for at in range(0, len(data or b"") - RECORD + 1, RECORD):
        record = data[at:at + RECORD]
        name = record[1:1 + min(record[0], 37)]
        if name != DELETED:
            counted[name] = counted.get(name, 0) + int.from_bytes(record[38:40], "little")
    return counted


class Board:
    def __init__(self, name, folder):
        self.name, self.folder = name, folder
        self.data = os.path.normpath(str(folder / "KORVEL" / "KORVEL.DAT"))


def judge_board(board, setup, scratch, jobs):
    recorded = scratch / (board.name + "-recorded")
    shutil.copytree(board.folder, recorded)
    trace = scratch / (board.name + ".trace")
    code = run(setup.korvel, setup.inject, recorded, trace)
    if code != 0:
        return 0, ["%s: the recorded run ended with %s" % (board.name, code)]
    # The recording's paths are those of its copy; the states are built on them.
    start = files_of(board.folder)
    start = {path.replace(str(board.folder), str(recorded), 1): data
             for path, data in start.items()}
    data_path = board.data.replace(str(board.folder), str(recorded), 1)
    ops = parse(trace)
    end = apply(start, ops, [True] * len(ops))
    before, after = start.get(data_path), end.get(data_path)
    written = sorted({op[1] for op in ops if op[0] in ("write", "create", "truncate")} |
                     {op[2] for op in ops if op[0] == "rename"})
    bulletins = [path for path in written if path != data_path]
    failures, count = [], 0
    next_runs = {}  # KORVEL.DAT and the files the run wrote -> (first cut, model)
    for cut in range(len(ops) + 1):
        writing = None  # the record the run was writing at the cut
        for op in ops[:cut]:
            if op[0] == "write" and op[1] == data_path:
                writing = op[2] // RECORD
        for key, model in states(start, ops, cut).items():
            count += 1
            files = dict(key)
            where = "%s, cut after call %d of %d, %s" % (board.name, cut, len(ops), model)
            data = files.get(data_path)
            if cut == len(ops):
                if data != after:
                    failures.append(where + ": KORVEL.DAT lacks what the run counted")
                for path in bulletins:
                    if files.get(path) != end.get(path):
                        failures.append(where + ": %s is not whole" % os.path.basename(path))
            why = broken_data(data, before, after, writing)
            if why:
                failures.append(where + ": " + why)
            state = tuple((path, files.get(path)) for path in [data_path] + bulletins)
            next_runs.setdefault(state, (where, cut == len(ops)))

    def next_run(item):
        state, (where, ended) = item
        folder = Path(tempfile.mkdtemp(prefix="state-", dir=scratch)) / "board"
        shutil.copytree(recorded.parent / (board.name + "-start"), folder)
        for path, data in state:
            target = Path(path.replace(str(recorded), str(folder), 1))
            if data is None:
                target.unlink(missing_ok=True)
            else:
                target.write_bytes(data)
        code = run(setup.korvel, setup.inject, folder)
        if code != 0:
            return [where + ": the next run ended with %s" % code]
        kept = uses((folder / "KORVEL" / "KORVEL.DAT").read_bytes())
        shutil.rmtree(folder.parent, True)
        # The node's record of the call makes the next run finish what the cut left: every
        # door counted once, as after the run, but for the one whose use was being written at
        # the cut (its record in KORVEL.DAT written, the node's record not yet), which may be
        # counted twice. After a run that ended, the next run counts nothing.
        live = uses(after)
        lost = [name.decode("cp437") for name, n in live.items() if kept.get(name, 0) < n]
        twice = [name.decode("cp437") for name, n in live.items() if kept.get(name, 0) > n]
        found = []
        if lost:
            found.append(where + ": the next run lost uses of " + ", ".join(lost))
        if ended and twice:
            found.append(where + ": the next run counted again " + ", ".join(twice))
        if any(kept.get(name, 0) > n + 1 for name, n in live.items()) or len(twice) > 1:
            found.append(where + ": the next run counted more than one door again: " +
                         ", ".join(twice))
        return found

    shutil.copytree(board.folder, recorded.parent / (board.name + "-start"))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for found in pool.map(next_run, next_runs.items()):
            failures += found
    print("%-8s %4d calls %6d states %4d next runs %5d failures" % (
        board.name, len(ops), count, len(next_runs), len(failures)))
    return count, failures


def broken_data(data, before, after, writing):
    """None when KORVEL.DAT is whole at a cut, otherwise what is wrong with it."""
    if data is None:
        return None if before is None else "KORVEL.DAT is gone"
    before, after = before or b"", after or b""
    if len(data) % RECORD and data != before:
        return "KORVEL.DAT has a piece of a record (%d bytes)" % len(data)
    for at in range(0, len(data) - RECORD + 1, RECORD):
        block = data[at:at + RECORD]
        if at // RECORD != writing and block not in (before[at:at + RECORD], after[at:at + RECORD]):
            return "record %d of KORVEL.DAT is neither as before nor as after the run" % (
                at // RECORD)
    return None


class Setup:
    korvel = None
    inject = None


BOARDS = ["sample", "append", "no-data"]


def rename_first(data_file, name, new_name):
    """Gives the first record of door `name` in KORVEL.DAT another name."""
    data = bytearray(data_file.read_bytes())
    for at in range(0, len(data) - RECORD + 1, RECORD):
        if data[at + 1:at + 1 + data[at]] == name:
            data[at:at + 38] = bytes([len(new_name)]) + new_name.ljust(37, b"\0")
            data_file.write_bytes(bytes(data))
            return
    raise SystemExit("the sample has no record of %r" % name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvel", required=True, type=Path)
    parser.add_argument("--inject", required=True, type=Path)
    parser.add_argument("--boards", nargs="+", choices=BOARDS, default=BOARDS)
    parser.add_argument("--jobs", type=int, default=max(2, min(8, os.cpu_count() or 2)))
    args = parser.parse_args()
    if not os.path.exists(LIBFAKETIME):
        print("SKIP: libfaketime is missing (Debian package faketime)")
        return 0
    setup = Setup()
    setup.korvel, setup.inject = args.korvel.resolve(), args.inject.resolve()
    scratch = Path(os.path.realpath(tempfile.mkdtemp(prefix="korvel-crash-")))
    try:
        sample = scratch / "sample"
        subprocess.run([sys.executable, str(MAKE_BOARD), str(sample), "--today", TODAY],
                       check=True, stdout=subprocess.DEVNULL)
        # The sample counts two doors, one of them new to it, which takes the deleted slot,
        # and purges a record. On "append" the slot is taken (its record named otherwise), so
        # the new door goes at the end; without KORVEL.DAT the run creates it.
        boards = []
        if "sample" in args.boards:
            boards.append(Board("sample", sample))
        if "append" in args.boards:
            added = scratch / "append"
            shutil.copytree(sample, added)
            boards.append(Board("append", added))
            rename_first(Path(boards[-1].data), DELETED, b"OLD NEWS")
        if "no-data" in args.boards:
            new = scratch / "no-data"
            shutil.copytree(sample, new)
            (new / "KORVEL" / "KORVEL.DAT").unlink()
            boards.append(Board("no-data", new))
        total, failures = 0, []
        for board in boards:
            count, found = judge_board(board, setup, scratch, args.jobs)
            total += count
            failures += found
    finally:
        shutil.rmtree(scratch, True)
    reasons = {}
    for failure in failures:
        board, _, why = failure.partition(",")
        why = why.split(": ", 1)[1].split(" of ")[0] if ": " in why else why
        reasons[(board, why)] = reasons.get((board, why), 0) + 1
    for (board, why), n in sorted(reasons.items()):
        print("%-8s %5d states: %s" % (board, n, why))
    for failure in failures[:40]:
        print("FAIL", failure)
    if len(failures) > 40:
        print("... and %d more" % (len(failures) - 40))
    print("%d states, %d failures" % (total, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
