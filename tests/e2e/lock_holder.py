#!/usr/bin/env python3
"""Another node, as far as korvel can tell: holds a byte-range lock on a file until told to let go.

    lock_holder.py FILE OFFSET LENGTH

Opens FILE for reading and writing, takes an exclusive classic POSIX lock on LENGTH bytes from
OFFSET (LENGTH 0: up to the end of the file and beyond), writes "locked" on standard output
and holds the lock until its standard input ends. Classic POSIX locks conflict with the
open-file-description locks that korvel takes, so korvel sees the region as locked by another
process. Exits 3 when the lock cannot be had.
"""
import fcntl
import os
import sys


def main():
    path, offset, length = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    fd = os.open(path, os.O_RDWR)
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, length, offset, os.SEEK_SET)
    except OSError as error:
        print("cannot lock %s: %s" % (path, error), flush=True)
        return 3
    print("locked", flush=True)
    sys.stdin.buffer.read()  # until the test closes our standard input
    os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
