#!/usr/bin/env python3
"""The requests that a lone run sends to a GlusterFS brick, by kind, counted by the brick itself.

A system call on a FUSE mount of GlusterFS may cost no request (answered by a client cache), one,
or several (a lookup per name, a stat after each call that changes a file); each is a round trip
the run waits for. The brick's own profile (`gluster volume profile VOLUME info incremental`)
counts every request it served between two looks, so the figures do not depend on timing. Run
inside tests/netfs/netfs.py, which sets up the volume and the two machines:

    netfs.py --fs glusterfs run -- bench/gluster_round_trips.py --korvel build/korvel \\
        --fs-dir @FS_DIR@ --server-ns @SERVER_NS@ --mounts @MOUNT1@ @MOUNT2@ [--boards N]

For each of N sample boards (sample/make_board.py, written through the second machine) node 1
runs three times, one after another: on the first machine (`first`: a fresh board, its files
made by the other machine), on the second (`other`: the last run was the other machine's) and on
the first again (`again`). Printed: for each of the three, the median number of requests per
run, by kind, and the run's time (best and median). UPCALL (and its kinds, CI_...) is no round
trip: it counts the brick's notices to the other machine's client that a file it used has
changed (with cache invalidation on), which nobody waits for. Nothing is asserted.
"""
import argparse
import collections
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
VOLUME = "kvboard"  # the volume's name in tests/netfs/netfs.py
ROW = re.compile(r"^\s*[\d.]+(?:\s+[\d.]+ [a-z]+){3}\s+(\d+)\s+([A-Z_]+)\s*$")
RUNS = ("first", "other", "again")


def notice(kind):
    """The brick's notices to clients (UPCALL, by kind CI_...): sent, not waited for."""
    return kind == "UPCALL" or kind.startswith("CI_")


def gluster(args, *words):
    return subprocess.run(["nsenter", "--net=/run/netns/" + args.server_ns, "gluster",
                           "--mode=script", "--glusterd-sock=" + os.path.join(args.fs_dir,
                                                                             "glusterd.socket"),
                           "--log-file=" + os.path.join(args.fs_dir, "bench-cli.log")] +
                          list(words), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, check=True).stdout.decode()


def requests_since_last_look(args):
    """The brick's requests by kind since the previous call."""
    counts = collections.Counter()
    for line in gluster(args, "volume", "profile", VOLUME, "info", "incremental").splitlines():
        m = ROW.match(line)
        if m:
            counts[m.group(2)] += int(m.group(1))
    return counts


def lone_run(korvel, board):
    start = time.monotonic()
    code = subprocess.run([korvel, "KORVEL.1"], cwd=os.path.join(board, "KORVEL"),
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL).returncode
    took = time.monotonic() - start
    if code != 0:
        sys.exit("gluster_round_trips: %s ended with %d in %s" % (korvel, code, board))
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvel", default=os.path.join(TOP, "build", "korvel"))
    parser.add_argument("--fs-dir", required=True, help="netfs.py's @FS_DIR@")
    parser.add_argument("--server-ns", required=True, help="netfs.py's @SERVER_NS@")
    parser.add_argument("--mounts", nargs=2, required=True, help="@MOUNT1@ @MOUNT2@")
    parser.add_argument("--boards", type=int, default=7)
    args = parser.parse_args()
    korvel = os.path.abspath(args.korvel)

    gluster(args, "volume", "profile", VOLUME, "start")
    options = gluster(args, "volume", "info", VOLUME)
    requests = {run: [] for run in RUNS}
    times = {run: [] for run in RUNS}
    for i in range(args.boards):
        name = "round-trips-%d" % i
        subprocess.run([sys.executable, os.path.join(TOP, "sample", "make_board.py"),
                        os.path.join(args.mounts[1], name)], check=True,
                       stdout=subprocess.DEVNULL)
        requests_since_last_look(args)
        for run, mount in zip(RUNS, (args.mounts[0], args.mounts[1], args.mounts[0])):
            times[run].append(lone_run(korvel, os.path.join(mount, name)))
            requests[run].append(requests_since_last_look(args))

    print("gluster_round_trips: the sample board's node 1, %d boards; the volume's options:"
          % args.boards)
    for line in options.splitlines()[options.splitlines().index("Options Reconfigured:") + 1:]:
        print("  " + line)
    print()
    kinds = sorted({k for run in RUNS for c in requests[run] for k in c},
                   key=lambda k: (notice(k), -max(c[k] for c in requests["first"]), k))
    print("  %-11s" % "requests" + "".join("%8s" % run for run in RUNS))
    for kind in kinds:
        print("  %-11s" % kind + "".join(
            "%8d" % statistics.median(c[kind] for c in requests[run]) for run in RUNS))
    print("  %-11s" % "round trips" + "".join("%8d" % statistics.median(
        sum(n for k, n in c.items() if not notice(k)) for c in requests[run]) for run in RUNS))
    print("  %-11s" % "best ms" + "".join("%8.1f" % (min(times[run]) * 1e3) for run in RUNS))
    print("  %-11s" % "median ms" + "".join(
        "%8.1f" % (statistics.median(times[run]) * 1e3) for run in RUNS))


if __name__ == "__main__":
    main()
