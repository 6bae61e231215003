#!/usr/bin/env python3
"""A run killed (SIGKILL) at each of its writes, then run again: every door line of the call is
counted once, but for the one door whose use was being written at the kill, which may be
counted twice (its record in KORVEL.DAT written, the node's record of the call not yet). The
preloaded library of the I/O error injection test (inject.c) kills the run in place of its
k-th write on a board file, for every k that a clean run makes.

    kill_reruns.py --korvel build/korvel --inject build/tests/inject/libkorvel_inject.so
"""
import argparse
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))
import ioerr_inject as inject  # noqa: E402


def board_module():
    source = importlib.util.spec_from_file_location("make_board", inject.MAKE_BOARD)
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module


BOARD = board_module()
NODE1 = r"..\BBS\NODE1"
DOORS = [("CHESS", 12), (NODE1 + r"\MESS3.BAT", 5), ("TRADE WARS 2002", 20),
         ("LEGEND OF THE RED DRAGON", 7)]
NAMES = ["CHESS", "Offline Mail Door", "TRADE WARS 2002", "LEGEND OF THE RED DRAGON"]


def uses(root):
    data = (root / "KORVEL" / "KORVEL.DAT").read_bytes()
    counted = {}
    for at in range(0, len(data) - inject.RECORD + 1, inject.RECORD):
        raw = data[at:at + inject.RECORD]
        name = raw[1:1 + raw[0]].decode("cp437")
        if name != "<deleted>":
            counted[name] = counted.get(name, 0) + int.from_bytes(raw[38:40], "little")
    return counted


def writes_of_a_clean_run(start, scratch):
    board = scratch / "count"
    shutil.copytree(start, board)
    counts = scratch / "counts"
    code, screen = inject.run(board, counts=counts)
    if code != 0:
        raise SystemExit("the clean run failed (%s):\n%s" % (code, screen))
    for line in counts.read_text().splitlines():
        kind, made = line.split()
        if kind == "write":
            return int(made)
    return 0


def judge(start, before, at, scratch):
    board = scratch / ("kill-%d" % at)
    shutil.copytree(start, board)
    try:
        code, screen = inject.run(board, at=at, kind="write", kill=True)
        if code != -9:
            return "the run was not killed at write %d (exit %s): %r" % (at, code, screen[-300:])
        code, screen = inject.run(board)
        if code != 0:
            return "the run after the kill at write %d gave %s: %r" % (at, code, screen[-300:])
        after = uses(board)
        gained = [after.get(name, 0) - before.get(name, 0) for name in NAMES]
        twice = [name for name, n in zip(NAMES, gained) if n == 2]
        if any(n not in (1, 2) for n in gained) or len(twice) > 1:
            return "after the kill at write %d and a run: %r" % (at, dict(zip(NAMES, gained)))
        return None
    finally:
        shutil.rmtree(board, True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvel", required=True, type=Path)
    parser.add_argument("--inject", required=True, type=Path)
    args = parser.parse_args()
    if not os.path.exists(inject.LIBFAKETIME):
        print("SKIP: libfaketime is missing (Debian package faketime)")
        return 0
    inject.Setup.korvel = args.korvel.resolve()
    inject.Setup.inject = args.inject.resolve()
    inject.Setup.preload_first = inject.sanitizer_runtime(inject.Setup.korvel)

    scratch = Path(os.path.realpath(tempfile.mkdtemp(prefix="korvel-kill-")))
    try:
        start = scratch / "start"
        subprocess.run([sys.executable, str(inject.MAKE_BOARD), str(start), "--today",
                        inject.TODAY], check=True)
        BOARD.write_text(str(start / "BBS" / "MWORK" / "CALLERS.LOG"),
                         BOARD.call(1, "ANNE DUPREE", 600, DOORS), append=True)
        before = uses(start)
        writes = writes_of_a_clean_run(start, scratch)
        failures = [why for why in (judge(start, before, at, scratch)
                                    for at in range(1, writes + 1)) if why]
    finally:
        shutil.rmtree(scratch, True)
    print("%d kills, %d unsound" % (writes, len(failures)))
    for why in failures:
        print("UNSOUND", why)
    return 1 if failures or writes == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
