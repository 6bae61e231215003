#!/usr/bin/env python3
"""The system calls that a lone run makes on the board's files, by kind, beside their floor.

On a network file system every such call is a round trip to the server (or may be one), so
their number, more than anything the program computes, sets how long a run takes there. The
benchmark writes the sample board (sample/make_board.py) into a folder of its own, runs node 1
once under strace for each program given, counts every call whose descriptor or path lies in
the board, and prints the counts by kind beside the floor measured from the same run's trace:
the calls that the board's protocol itself needs, made in the fewest requests:

  open, close   one of each for every file the run opens (each step opens its own files)
  sharing       for every open that takes part in sharing, its own bytes claimed and the
                bytes it must not meet tested, one request each (a read-only open); with the
                guard taken before and let go after (an open through a writable handle)
  lock          every lock and unlock of a data region (records, the node record, whole
                text files), as the run made them
  read, write   every transfer that moved bytes
  fstat         every look at KORVEL.DAT's size after the first (the end of the records;
                the first may be what its open found)
  stat          one look for every name the run tests for existence (the configuration
                file, SYSDAT1.DAT, SYSDAT2.DAT, and KORVEL.DAT before each door use)

It then times lone runs of each program without strace (best of --repeat, a fresh board for
each run). Nothing is asserted; the figures are printed.

    bench/round_trips.py [--korvel PATH] [--before PATH] [--dir DIR] [--repeat N]

--before names a second build (say, of an earlier commit) measured in the same run on the same
board; --dir puts the boards on a mount of the file system to be measured (by default a new
folder under /tmp, removed afterwards). Needs strace.
"""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
SHARING_BASE = 1 << 62
EXISTENCE_NAMES = ("SYSDAT1.DAT", "SYSDAT2.DAT", "KORVEL.DAT", "KORVEL.1")
KINDS = ("open", "close", "stat", "fstat", "fstatfs", "flags", "sharing", "lock", "seek", "read",
         "write", "sync", "readdir", "other")

CALL = re.compile(r"^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+)(.*)$")
FD = re.compile(r"^(\d+)<([^>]*)>")
AT_PATH = re.compile(r'^AT_FDCWD<([^>]*)>,\s+"([^"]*)"')
PATH_ARG = re.compile(r'^"([^"]*)"')
LOCK = re.compile(r"l_type=(F_\w+), l_whence=SEEK_SET, l_start=(\d+), l_len=(\d+)")


def make_board(where):
    subprocess.run([sys.executable, os.path.join(TOP, "sample", "make_board.py"), where],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(where, "KORVEL")


def traced_run(korvel, board, trace):
    run_dir = make_board(board)
    with open(os.devnull, "rb") as no_input, open(os.devnull, "wb") as no_output:
        code = subprocess.run(["strace", "-f", "-y", "-qq", "-o", trace, korvel, "KORVEL.1"],
                              cwd=run_dir, stdin=no_input, stdout=no_output).returncode
    if code != 0:
        sys.exit("round_trips: %s ended with %d under strace" % (korvel, code))
    return os.path.realpath(board)


def timed_run(korvel, board):
    run_dir = make_board(board)
    with open(os.devnull, "rb") as no_input, open(os.devnull, "wb") as no_output:
        start = time.monotonic()
        code = subprocess.run([korvel, "KORVEL.1"], cwd=run_dir, stdin=no_input,
                              stdout=no_output).returncode
        took = time.monotonic() - start
    if code != 0:
        sys.exit("round_trips: %s ended with %d" % (korvel, code))
    return took


class Lifetime:
    """One descriptor on a board file, from its open to its close."""

    def __init__(self, path, writable):
        self.path = path
        self.writable = writable
        self.shares = False
        self.fstats = 0


def count(trace, root):
    """The calls on files under `root`, by kind, and the floor's counts."""
    calls = collections.Counter()
    floor = collections.Counter()
    open_fds = {}
    last_existence = None

    def under(path):
        return path == root or path.startswith(root + "/")

    def end(lifetime):
        if lifetime.shares:
            floor["sharing"] += 4 if lifetime.writable else 2
        if lifetime.path.endswith("/KORVEL.DAT"):
            floor["fstat"] += max(0, lifetime.fstats - 1)

    for line in open(trace, errors="replace"):
        m = CALL.match(line)
        if not m:
            continue
        name, args, result, rest = m.groups()
        ok = not result.startswith("-")
        fd = FD.match(args)
        at = AT_PATH.match(args)
        path = None
        if at:
            path = os.path.normpath(os.path.join(at.group(1), at.group(2))) if at.group(2) else at.group(1)
        elif fd:
            path = fd.group(2)
        else:
            plain = PATH_ARG.match(args)
            if plain:
                path = os.path.normpath(os.path.join(root, plain.group(1)))
        if path is None or not under(path):
            continue

        kind = "other"
        if name in ("openat", "open", "creat"):
            kind = "open"
            opened = FD.match(result + rest.strip()) if ok else None
            if ok and "O_DIRECTORY" not in args:
                floor["open"] += 1
                floor["close"] += 1
                open_fds[result] = Lifetime(path, "O_RDWR" in args or "O_WRONLY" in args)
            del opened
        elif name == "close":
            kind = "close"
            if fd and fd.group(1) in open_fds:
                end(open_fds.pop(fd.group(1)))
        elif name in ("newfstatat", "fstatat64", "stat", "lstat", "statx", "fstat"):
            if name == "fstat" or (at is None and fd) or '""' in args:
                kind = "fstat"
                if fd and fd.group(1) in open_fds:
                    open_fds[fd.group(1)].fstats += 1
            else:
                kind = "stat"
                base = os.path.basename(path)
                if base in EXISTENCE_NAMES and path != last_existence:
                    floor["stat"] += 1
                last_existence = path
                calls[kind] += 1
                continue
        elif name in ("fstatfs", "statfs"):
            kind = "fstatfs"
        elif name == "fcntl":
            lock = LOCK.search(args)
            if lock:
                if int(lock.group(2)) >= SHARING_BASE:
                    kind = "sharing"
                    if fd and fd.group(1) in open_fds:
                        open_fds[fd.group(1)].shares = True
                else:
                    kind = "lock"
                    floor["lock"] += 1
            elif "F_GETFL" in args or "F_SETFL" in args:
                kind = "flags"
        elif name in ("lseek", "_llseek"):
            kind = "seek"
        elif name in ("read", "pread64", "readv", "preadv"):
            kind = "read"
            if ok and int(result) > 0:
                floor["read"] += 1
        elif name in ("write", "pwrite64", "writev", "pwritev"):
            kind = "write"
            if ok and int(result) > 0:
                floor["write"] += 1
        elif name in ("fsync", "fdatasync"):
            kind = "sync"
        elif name in ("getdents64", "getdents"):
            kind = "readdir"
        calls[kind] += 1
        if kind != "stat":
            last_existence = None
    for lifetime in open_fds.values():
        end(lifetime)
    return calls, floor


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvel", default=os.path.join(TOP, "build", "korvel"))
    parser.add_argument("--before", help="a second build to measure beside it")
    parser.add_argument("--dir", help="where the boards are made (default: under /tmp)")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    if not shutil.which("strace"):
        sys.exit("round_trips: needs strace (apt-get install strace)")

    own = args.dir is None
    work = tempfile.mkdtemp(prefix="korvel-round-trips-") if own else os.path.abspath(args.dir)
    os.makedirs(work, exist_ok=True)
    programs = [("before", os.path.abspath(args.before))] if args.before else []
    programs.append(("now", os.path.abspath(args.korvel)))
    try:
        results = []
        for label, korvel in programs:
            board = os.path.join(work, "traced-" + label)
            trace = os.path.join(work, "trace-" + label + ".txt")
            root = traced_run(korvel, board, trace)
            calls, floor = count(trace, root)
            times = []
            for i in range(max(1, args.repeat)):
                board = os.path.join(work, "timed-%s-%d" % (label, i))
                times.append(timed_run(korvel, board))
                shutil.rmtree(board, ignore_errors=True)
            results.append((label, korvel, calls, floor, times))

        print("round_trips: the sample board's node 1, one lone run, boards in %s" % work)
        for label, korvel, _, _, _ in results:
            print("  %-6s %s" % (label, korvel))
        print()
        header = "  %-9s" % "calls" + "".join("%9s" % r[0] for r in results) + "%9s" % "floor"
        print(header)
        floor = results[-1][3]
        for kind in KINDS:
            row = [r[2][kind] for r in results]
            if not any(row) and not floor[kind]:
                continue
            print("  %-9s" % kind + "".join("%9d" % n for n in row) + "%9d" % floor[kind])
        totals = [sum(r[2].values()) for r in results]
        floor_total = sum(floor.values())
        print("  %-9s" % "total" + "".join("%9d" % n for n in totals) + "%9d" % floor_total)
        print()
        for (label, _, _, _, times), total in zip(results, totals):
            print("  %-6s %4d calls, %.2fx the floor; lone run %.1f ms (best of %d; median %.1f)"
                  % (label, total, total / floor_total, min(times) * 1e3, len(times),
                     sorted(times)[len(times) // 2] * 1e3))
        if len(results) == 2 and totals[0]:
            print("  => now %.2fx the calls before (goal at most 0.5x: %s)"
                  % (totals[1] / totals[0], "met" if totals[1] <= totals[0] / 2 else "missed"))
    finally:
        if own:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
