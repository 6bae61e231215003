#!/usr/bin/env python3
"""A record's lock held on one machine while the server's daemon is killed and started again.

Node A (the first machine) locks a record of DATA.DAT and writes it; then the daemon that keeps
the locks is killed (SIGKILL) and started again (`netfs.py fault ... restart-server`). Node B
(the second machine) asks for the record. Checked: B does not get the record while A, which
still believes it holds the lock, can write it: either the lock outlived the restart (B is
refused), or A learns that it was lost (its write or its unlock is refused). And afterwards,
once A and B have ended (as a run ends, whatever its outcome), a node that opens the file anew
takes the record, on either machine.

    restart_checks.py --probe build/tests/netfs/korvel_lock_probe --mounts M1 M2 --ns N1 N2
                      --fault "netfs.py fault --dir FS_DIR restart-server"
"""
import argparse
import os
import shlex
import subprocess
import sys

from lock_checks import (LOCK_VIOLATION, READ_WRITE_DENY_NONE, RECORD, Checks, Probe,
                         kill_probes, probes_on_data_file, record_bytes)

FAULT_SECONDS = 300


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--mounts", nargs=2, required=True)
    parser.add_argument("--ns", nargs=2, required=True)
    parser.add_argument("--fault", required=True, help="the command that restarts the daemon")
    args = parser.parse_args()

    probes = probes_on_data_file(args, "restart")
    if probes is None:
        return 1
    a, b = probes
    probes = [a, b]
    c = Checks()
    record = 5 * RECORD
    open_line = "open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE
    try:
        c.expect("A and B open DATA.DAT", (a(open_line), b(open_line)), ("0", "0"))
        c.expect("A locks record 5 and writes it, B is refused",
                 (a("lock 0 5 52"), a("write 0 %d %s" % (record, record_bytes(1, 5))),
                  b("lock 0 5 52")), ("0", "0", LOCK_VIOLATION))
        fault = subprocess.run(shlex.split(args.fault), stdin=subprocess.DEVNULL,
                               timeout=FAULT_SECONDS)
        c.expect("the daemon is killed and started again", fault.returncode, 0)
        granted = b("lock 0 5 52")
        # A's write, then its unlock, which sends the write on to the server.
        codes = (a("write 0 %d %s" % (record, record_bytes(3, 5))), a("unlock 0 5 52"))
        print("after the restart: B's request %s; A's write and unlock %s, %s" % (
            granted, *codes))
        c.expect("B is not granted record 5 while A can still write it",
                 granted == "0" and codes == ("0", "0"), False)
        kill_probes([a, b])
        for machine in (0, 1):
            fresh = Probe(os.path.abspath(args.probe), args.ns[machine],
                          os.path.join(args.mounts[machine], "restart"))
            probes.append(fresh)
            c.expect("then a node opening the file anew on machine %d takes record 5" % (
                machine + 1), (fresh(open_line), fresh("lock 0 5 52")), ("0", "0"))
            fresh.kill()
    finally:
        kill_probes(probes)
    print("restart checks: %d passed, %d failed" % (c.count - len(c.failures), len(c.failures)))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
