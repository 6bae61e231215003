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
                bytes it must not meet tested, one request each (an open through a writable
                handle tests the guard with them, and takes the guard only when that meets
                another open)
  gate          on a mount that needs it (MooseFS), the write gate taken and let go around
                each write through a handle that other nodes may write beside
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
                         [--bench PATH [--doors N]] [--prefix CMD]

--before names a second build (say, of an earlier commit) measured in the same run on the same
board; --dir puts the boards on a mount of the file system to be measured (by default a new
folder under /tmp, removed afterwards). --bench names korvel_contention_bench, whose board
(--doors doors, each with a record; 40 by default) is then used in place of the sample board,
node 1 with its first call; --prefix starts every run (strace and all) with a command of its
own, such as `nsenter --net=/run/netns/NAME` for a machine of tests/netfs/netfs.py. The lock
calls are also counted by command and lock type. Needs strace.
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
WRITE_GATE_BYTE = SHARING_BASE + 5  # taken and let go around each shared write on MooseFS
EXISTENCE_NAMES = ("SYSDAT1.DAT", "SYSDAT2.DAT", "KORVEL.DAT", "KORVEL.1")
KINDS = ("open", "close", "stat", "fstat", "fstatfs", "flags", "sharing", "gate", "lock", "seek",
         "read", "write", "sync", "readdir", "other")

CALL = re.compile(r"^\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+)(.*)$")
FD = re.compile(r"^(\d+)<([^>]*)>")
AT_PATH = re.compile(r'^AT_FDCWD<([^>]*)>,\s+"([^"]*)"')
PATH_ARG = re.compile(r'^"([^"]*)"')
LOCK = re.compile(r"l_type=(F_\w+), l_whence=SEEK_SET, l_start=(\d+), l_len=(\d+)")


class Setup:
    """Which board a run gets, and the command in front of every run."""

    def __init__(self, bench=None, doors=40, prefix=()):
        self.bench = bench
        self.doors = doors
        self.prefix = list(prefix)

    def make_board(self, where):
        """Makes a board under `where`; the folder to run node 1 in."""
        if self.bench:
            out = subprocess.run([self.bench, "--make-board", "--dir", where, "--nodes", "1",
                                  "--doors", str(self.doors)], check=True,
                                 stdout=subprocess.PIPE).stdout.decode()
            return out.strip().splitlines()[-1]
        subprocess.run([sys.executable, os.path.join(TOP, "sample", "make_board.py"), where],
                       check=True, stdout=subprocess.DEVNULL)
        return os.path.join(where, "KORVEL")

    def name(self):
        if self.bench:
            return "the contention benchmark's board of %d doors, node 1" % self.doors
        return "the sample board's node 1"


def traced_run(setup, korvel, board, trace):
    run_dir = setup.make_board(board)
    with open(os.devnull, "rb") as no_input, open(os.devnull, "wb") as no_output:
        code = subprocess.run(setup.prefix + ["strace", "-f", "-y", "-qq", "-o", trace, korvel,
                                              "KORVEL.1"],
                              cwd=run_dir, stdin=no_input, stdout=no_output).returncode
    if code != 0:
        sys.exit("round_trips: %s ended with %d under strace" % (korvel, code))
    return os.path.realpath(board)


def timed_run(setup, korvel, board):
    """A lone run's time, from its start to its end (a blocking wait, with the prefix's own
    start included)."""
    run_dir = setup.make_board(board)
    with open(os.devnull, "rb") as no_input, open(os.devnull, "wb") as no_output:
        start = time.monotonic()
        code = subprocess.run(setup.prefix + [korvel, "KORVEL.1"], cwd=run_dir, stdin=no_input,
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


def count(trace, root, locks=None):
    """The calls on files under `root`, by kind, and the floor's counts; the lock calls on data
    regions also go into `locks` by command and type ("F_OFD_SETLK F_WRLCK")."""
    calls = collections.Counter()
    floor = collections.Counter()
    locks = collections.Counter() if locks is None else locks
    open_fds = {}
    last_existence = None

    def under(path):
        return path == root or path.startswith(root + "/")

    def end(lifetime):
        if lifetime.shares:
            floor["sharing"] += 2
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
        if name in ("openat", "openat2", "open", "creat"):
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
                if int(lock.group(2)) == WRITE_GATE_BYTE:
                    kind = "gate"
                    floor["gate"] += 1  # what the mount needs for the writes made
                elif int(lock.group(2)) >= SHARING_BASE:
                    kind = "sharing"
                    if fd and fd.group(1) in open_fds:
                        open_fds[fd.group(1)].shares = True
                else:
                    kind = "lock"
                    floor["lock"] += 1
                    command = args.split(",")[1].strip() if "," in args else "?"
                    locks["%s %s" % (command, lock.group(1))] += 1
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
    parser.add_argument("--bench", help="korvel_contention_bench: its board, not the sample's")
    parser.add_argument("--doors", type=int, default=40, help="doors on the --bench board")
    parser.add_argument("--prefix", default="", help="command in front of every run")
    args = parser.parse_args()
    setup = Setup(os.path.abspath(args.bench) if args.bench else None, args.doors,
                  args.prefix.split())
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
            root = traced_run(setup, korvel, board, trace)
            locks = collections.Counter()
            calls, floor = count(trace, root, locks)
            times = []
            for i in range(max(1, args.repeat)):
                board = os.path.join(work, "timed-%s-%d" % (label, i))
                times.append(timed_run(setup, korvel, board))
                shutil.rmtree(board, ignore_errors=True)
            results.append((label, korvel, calls, floor, times, locks))

        print("round_trips: %s, one lone run, boards in %s" % (setup.name(), work))
        for label, korvel, _, _, _, _ in results:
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
        for label, _, _, _, _, locks in results:
            print("  %-6s lock calls: %s" % (label, ", ".join(
                "%d %s" % (n, what) for what, n in sorted(locks.items())) or "none"))
        for (label, _, _, _, times, _), total in zip(results, totals):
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
