#!/usr/bin/env python3
"""A machine cut off from a CephFS cluster while one of its nodes holds a record's lock.

Node A (the first machine) locks a record of DATA.DAT and writes it; then the first machine's
link to the server goes down. Node B (the second machine) asks for the record again and again.
Checked: B gets the record only once the cluster has evicted A's machine and put it on the
blocklist, so that A, which still believes it holds the lock, can write nothing more: when the
link is back, A's write of the record is refused, and B reads the bytes that B wrote.

The cluster's session_timeout and session_autoclose are set to 30 s (the least it takes) so
that the eviction comes within a minute.

    partition_checks.py --probe build/tests/netfs/korvel_lock_probe --mounts M1 M2 --ns N1 N2
                        --server-ns S --conf FS_DIR/ceph.conf
"""
import argparse
import subprocess
import sys
import time

from lock_checks import (READ_WRITE_DENY_NONE, RECORD, Checks, kill_probes, probes_on_data_file,
                         record_bytes)

SESSION_SECONDS = 30
GIVE_UP_SECONDS = 150  # far beyond the eviction
CLIENT1_ADDRESS = "10.99.0.11"
CLIENT1_LINK = "veth1"  # the server's end of the first machine's link


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--mounts", nargs=2, required=True)
    parser.add_argument("--ns", nargs=2, required=True)
    parser.add_argument("--server-ns", required=True)
    parser.add_argument("--conf", required=True)
    args = parser.parse_args()

    def in_server(*cmd):
        return subprocess.run(["nsenter", "--net=/run/netns/" + args.server_ns] + list(cmd),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                              timeout=60).stdout

    def ceph(*words):
        return in_server("ceph", "-c", args.conf, *words)

    for setting in ("session_timeout", "session_autoclose"):
        ceph("fs", "set", "board", setting, str(SESSION_SECONDS))
    probes = probes_on_data_file(args, "partition")
    if probes is None:
        return 1
    a, b = probes
    c = Checks()
    record = 5 * RECORD
    try:
        c.expect("A opens DATA.DAT", a("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE), "0")
        c.expect("B opens it", b("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE), "0")
        c.expect("A locks record 5 and writes it",
                 (a("lock 0 5 52"), a("write 0 %d %s" % (record, record_bytes(1, 5)))),
                 ("0", "0"))
        in_server("ip", "link", "set", CLIENT1_LINK, "down")
        cut = time.monotonic()
        while b("lock 0 5 52") != "0" and time.monotonic() - cut < GIVE_UP_SECONDS:
            time.sleep(0.5)
        granted = time.monotonic() - cut
        blocklisted = CLIENT1_ADDRESS + ":" in ceph("osd", "blocklist", "ls")
        c.expect("B gets record 5 once A's machine is evicted (%.1f s after the cut)" % granted,
                 (granted < GIVE_UP_SECONDS, blocklisted), (True, True))
        mine = record_bytes(2, 5)
        c.expect("B writes it and lets go",
                 (b("write 0 %d %s" % (record, mine)), b("unlock 0 5 52")), ("0", "0"))
        in_server("ip", "link", "set", CLIENT1_LINK, "up")
        time.sleep(3)
        # Refused at the write, or at the unlock, which sends the write on to the server.
        codes = (a("write 0 %d %s" % (record, record_bytes(3, 5))), a("unlock 0 5 52"))
        c.expect("A's write of record 5, the link back, is refused (%s, %s)" % codes,
                 codes != ("0", "0"), True)
        b("lock 0 5 52")
        c.expect("B reads its own bytes", b("read 0 %d 52" % record), "0 " + mine)
        b("unlock 0 5 52")
    finally:
        kill_probes([a, b])
    print("partition checks: %d passed, %d failed" % (c.count - len(c.failures), len(c.failures)))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
