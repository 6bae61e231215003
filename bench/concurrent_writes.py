#!/usr/bin/env python3
"""Writers on several machines writing one file at once, as nodes count door uses: the longest
time a write and its sync took.

Each writer opens FILE through its machine's mount, then for SECONDS writes 52 bytes at an
offset of its own (record after record of a 120-record file) and syncs them (fdatasync), as a
node's write under its record's lock is sent on to the server. With --gate each write and its
sync are made under an exclusive lock on the byte that korvel's write gate holds, so that no
two writes meet. Prints, for each writer, its writes, its longest write with sync and how many
took over a second. Nothing is asserted. Run it inside tests/netfs/netfs.py, for instance:

    tests/netfs/netfs.py --fs moosefs run -- bench/concurrent_writes.py \\
        --mount @MOUNT1@ @NS1@ --mount @MOUNT2@ @NS2@ [--per-machine N] [--seconds S] [--gate]

Found with it (docs/benchmarks.md): MooseFS 3.0 stalls a writer for about 30 s now and then
when two machines' writes meet; with --gate none took over 2 ms.
"""
import argparse
import fcntl
import os
import struct
import subprocess
import sys
import time

RECORD = 52
RECORDS = 120
GATE_BYTE = (1 << 62) + 5


def writer(path, who, seconds, gate):
    fd = os.open(path, os.O_RDWR)
    lock = lambda kind: fcntl.fcntl(fd, fcntl.F_OFD_SETLKW, struct.pack(
        "hhqqi", kind, os.SEEK_SET, GATE_BYTE, 1, 0))
    count = slow = 0
    worst = 0.0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if gate:
            lock(fcntl.F_WRLCK)
        started = time.monotonic()
        os.pwrite(fd, bytes([who % 256]) * RECORD, RECORD * ((count * 7 + who * 13) % RECORDS))
        os.fdatasync(fd)
        took = time.monotonic() - started
        if gate:
            lock(fcntl.F_UNLCK)
        worst = max(worst, took)
        slow += took > 1
        count += 1
    print("writer %2d: %6d writes, longest %.3f s, %d over 1 s" % (who, count, worst, slow),
          flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mount", nargs=2, action="append", metavar=("DIR", "NS"),
                        help="a machine: its mount and its network namespace")
    parser.add_argument("--per-machine", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--gate", action="store_true")
    parser.add_argument("--writer", nargs=3, help=argparse.SUPPRESS)  # PATH WHO SECONDS
    args = parser.parse_args()
    if args.writer:
        writer(args.writer[0], int(args.writer[1]), float(args.writer[2]), args.gate)
        return 0
    if not args.mount:
        parser.error("at least one --mount")
    first = os.path.join(args.mount[0][0], "WRITES.DAT")
    with open(first, "wb") as f:
        f.write(bytes(RECORD * RECORDS))
    time.sleep(2)  # the other mounts see the file
    procs = []
    for i in range(args.per_machine):
        for m, (mount, ns) in enumerate(args.mount):
            who = i * len(args.mount) + m + 1
            procs.append(subprocess.Popen(
                ["nsenter", "--net=/run/netns/" + ns, sys.executable, os.path.abspath(__file__),
                 "--writer", os.path.join(mount, "WRITES.DAT"), str(who), str(args.seconds)] +
                (["--gate"] if args.gate else [])))
    return max(p.wait() for p in procs)


if __name__ == "__main__":
    sys.exit(main())
