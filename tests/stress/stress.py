#!/usr/bin/env python3
"""Many nodes finishing their calls at the same moment, against one KORVEL.DAT.

Every node is its own process with its own board (main directory, caller log, node directory);
all of them run korvel in one shared current directory, so they share KORVEL.DAT, and nodes 1
and 2 also share one bulletin base (the same display directory and bulletin name). In each
round every node's caller log gets a new call with a random, recorded set of door runs (some
counted, some not), and then all nodes start korvel at once.

Afterwards: every counted use is in KORVEL.DAT exactly once (uses and minutes per door add up
to what the logs hold), no door has two records, no run failed or showed an error screen, and
every bulletin is whole and well formed. Then each node takes one more call without doors and
runs once more, alone, and every bulletin must list exactly the records of KORVEL.DAT.

With --kill, runs are killed (SIGKILL) at random moments. Then nothing already written may be
lost or damaged: records are whole, every door's uses lie between what the completed runs
recorded and what all runs held, and the runs after the kills repair every bulletin.

With --purge, KORVEL.DAT starts with records past purging (PurgeDays 15), so the bulletin
passes purge them while other nodes fill the freed slots.

With --windows-korvel, a mixed board: the Windows build (run through --windows-prefix, wine)
is the program of the even nodes, the Linux build of the odd ones. So the bulletin base that
nodes 1 and 2 share is written by a node of each host at once, and only the sharing modes,
which both hosts keep in the same reserved bytes, keep their creates apart.

With --same-call, every node's caller log gets the same call in each round (the same doors,
each once, with the same minutes), so that all nodes update the same records at once.

Nodes on two machines: --root puts the boards in a new directory under DIR (a mount of a
network file system, say), and --second-root names the same DIR as another machine mounts it;
the even-numbered nodes then work through the second mount, the odd ones through the first.
--prefix and --second-prefix start each node's runs with a command of the machine's own (such
as `nsenter --net=/run/netns/NAME`). The checks read the files back past the host's page cache.

With --during CMD, CMD (a fault: a machine cut off, a server restarted, ...) runs once, starting
--during-after seconds into round --during-round while the nodes run; the next round starts once
it has ended, and it must end with exit code 0. A run that overlapped it and failed (a non-zero
exit or an error screen, but no hang) is judged as a killed one: it may have counted its uses
or not, or some of them; every other run must succeed and be counted.

With --checks, `korvel --check` runs again and again beside the nodes, on a node chosen at
random each time, for as long as they run. A check tells what a run of that node would do now;
a moment's lock of another node is no reason for a run to fail, so while every run succeeds,
no check may say that a run would fail (exit code 1).

    stress.py --korvel build/korvel [--nodes 16] [--runs 25] [--kill 0.3] [--purge] [--checks]
              [--same-call] [--seed N] [--root DIR [--second-root DIR]]
              [--prefix CMD] [--second-prefix CMD]
              [--during CMD [--during-round N] [--during-after SECONDS]]
              [--windows-korvel build-win/korvel.exe --windows-prefix wine]
"""
import argparse
import datetime
import json
import multiprocessing
import os
import random
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bulletin_check  # noqa: E402
import korvel_board as kb  # noqa: E402

SHARED_BULLETIN_NODES = (1, 2)
HISTORY_RECORDS = 40


def node_paths(node):
    """DOS paths (from the shared current directory) of a node's main and node directories."""
    main = r"..\B%02d\BBS" % node
    if node in SHARED_BULLETIN_NODES:
        return main, r"..\SHARED\NODE"
    return main, r"..\B%02d\NODE" % node


def build_boards(root, nodes, purge):
    work = os.path.join(root, "WORK")
    os.makedirs(work)
    for node in range(1, nodes + 1):
        main, node_dir = node_paths(node)
        kb.write_main_dir(kb.host_path(work, main))
        # Nodes that share the bulletin show the node directory's DISPLAY, the others their
        # main directory's.
        kb.write_node_dir(kb.host_path(work, node_dir),
                          1 if node in SHARED_BULLETIN_NODES else 0)
        old, purge_days = (7, 15) if purge else (255, 255)
        kb.write_text(os.path.join(work, "KORVEL.%d" % node),
                      kb.config_lines("Stress Board %d" % node, main, node_dir, "DOORS",
                                      old, purge_days))
    if purge:
        long_ago = kb.today() - datetime.timedelta(days=30)
        with open(os.path.join(work, "KORVEL.DAT"), "wb") as f:
            for i in range(HISTORY_RECORDS):
                f.write(kb.door_record("ANCIENT DOOR %02d" % i, 3, long_ago, 100))
    return work


def bulletin_base(work, node):
    main, node_dir = node_paths(node)
    where = node_dir if node in SHARED_BULLETIN_NODES else main
    return os.path.join(kb.host_path(work, where), "DISPLAY", "DOORS")


def plan_call(rng, catalogue, first):
    """A call's door runs: (door text, record name or None, minutes spent). A node's first call
    counts at least one door, so that KORVEL.DAT exists before its first bulletin pass (a
    bulletin pass without the file is an error screen by design)."""
    runs = []
    for _ in range(rng.randint(1 if first else 0, 6)):
        text, counted_as = rng.choice(catalogue)
        spent = rng.randint(0, 100)
        runs.append((text, counted_as, spent))
    if first and all(name is None for _, name, _ in runs):
        text, counted_as = rng.choice([d for d in catalogue if d[1] is not None])
        runs.append((text, counted_as, rng.randint(0, 100)))
    return runs


def runs_windows_build(args, node):
    return bool(args.windows_korvel) and node % 2 == 0


def node_program(args, node):
    """The program a node runs and the command in front of it: its machine's prefix, then the
    Windows build's runner for a Windows node."""
    prefix = args.prefixes[machine(args, node)]
    if runs_windows_build(args, node):
        return args.windows_korvel, prefix + shlex.split(args.windows_prefix)
    return args.korvel, prefix


def plan_same_call(seed, run, catalogue):
    """The call that every node gets in round `run`: a few counted doors, each once, and one
    that does not count. Batch doors differ between nodes only in their node path."""
    rng = random.Random(seed * 1000 + 500 + run)
    counted = [i for i, d in enumerate(catalogue) if d[1] is not None]
    uncounted = [i for i, d in enumerate(catalogue) if d[1] is None]
    picks = rng.sample(counted, rng.randint(2, 5)) + [rng.choice(uncounted)]
    rng.shuffle(picks)
    return [(catalogue[i][0], catalogue[i][1], rng.randint(0, 100)) for i in picks]


def machine(args, node):
    """0 for a node on the first mount, 1 for one on the second."""
    return 1 if args.second_root and node % 2 == 0 else 0


def node_driver(node, args, views, barrier, ledger_path, fault):
    """One node: a new call, wait for the others, run korvel (killing it at random when asked),
    and note in its ledger what the call held and how the run ended."""
    rng = random.Random(args.seed * 1000 + node)
    work = views[machine(args, node)]
    main, node_dir = node_paths(node)
    catalogue = kb.door_catalogue(node_dir)
    log = os.path.join(kb.host_path(work, main), "MWORK", "CALLERS.LOG")
    # How long this node's last whole run took: a kill lands at a random moment within it, so
    # that kills fall inside runs however fast the host runs them.
    last_seconds = 0.015
    with open(ledger_path, "w") as ledger:
        for run in range(1, args.runs + 1):
            if args.during and run == args.during_round + 1:
                fault.ended.wait()
            if args.same_call:
                runs = plan_same_call(args.seed, run, catalogue)
            else:
                runs = plan_call(rng, catalogue, run == 1)
            kb.write_text(log, kb.call_rows(node, "CALLER %d-%d" % (node, run),
                                            rng.randint(0, 1439), [(t, s) for t, _, s in runs]),
                          append=True)
            kill_after = None
            if args.kill and rng.random() < args.kill:
                kill_after = rng.uniform(0, last_seconds)
            barrier.wait()
            if args.during and run == args.during_round:
                fault.round_started.set()
            started = time.monotonic()
            korvel, wrap = node_program(args, node)
            proc = kb.start_korvel(korvel, "KORVEL.%d" % node, work, wrap)
            if kill_after is not None:
                time.sleep(max(0.0, started + kill_after - time.monotonic()))
                # A run that has ended but is not yet waited for takes no signal, and its exit
                # status then tells that it ended by itself.
                proc.kill()
            result = kb.finish_korvel(proc, started, args.timeout)
            ended = time.monotonic()
            killed = result.code == -signal.SIGKILL and kill_after is not None
            if not killed and not result.timed_out:
                last_seconds = result.seconds
            failed = not killed and (result.code != 0 or result.timed_out or
                                     any(m in result.output for m in kb.ERROR_MARKERS))
            entry = {"node": node, "run": run, "killed": killed, "failed": failed,
                     "code": result.code,
                     "timed_out": result.timed_out, "seconds": round(result.seconds, 3),
                     "span": [started, ended],
                     "uses": [[name, kb.counted_minutes(spent)] for _, name, spent in runs
                              if name is not None]}
            if failed:
                entry["output"] = result.output[-2000:]
            ledger.write(json.dumps(entry) + "\n")
            ledger.flush()


def run_checks(args, work, stop, results, seed):
    """Checks beside the nodes until `stop` is set; each result is (node, exit code, the
    report's last line, its error lines)."""
    rng = random.Random(args.seed * 7 + seed)
    while not stop.is_set():
        node = rng.randint(1, args.nodes)
        done = subprocess.run([args.korvel, "--check", "KORVEL.%d" % node], cwd=work,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=args.timeout)
        lines = done.stdout.decode("cp437", "replace").splitlines()
        results.append((node, done.returncode, lines[-1] if lines else "",
                        [l for l in lines if l.startswith("error ")]))


def judge_checks(results, entries, problems):
    if not results:
        problems.append("no check ran beside the nodes")
        return
    # Exit code 1: a run would fail; 0 and 2 (with warnings): a run would complete.
    said_fail = [r for r in results if r[1] == 1]
    completing = sum(1 for r in results if r[1] != 1)
    print("checks beside the nodes: %d, %d of them saying a run would complete" % (
        len(results), completing))
    if any(e["failed"] for e in entries):
        return  # a run failed: a check's warning may have been right
    for node, code, last, errors in said_fail[:5]:
        problems.append("a check of node %d said a run would fail (exit %d), and every run "
                        "succeeded: %s %s" % (node, code, last, " | ".join(errors[:3])))
    if len(said_fail) > 5:
        problems.append("... and %d more such checks" % (len(said_fail) - 5))


def tally(entries, which):
    uses, minutes = {}, {}
    for e in entries:
        if which(e):
            for name, m in e["uses"]:
                uses[name] = uses.get(name, 0) + 1
                minutes[name] = minutes.get(name, 0) + m
    return uses, minutes


def check_data_file(work, entries, purge, problems):
    records, tail = kb.read_records(os.path.join(work, "KORVEL.DAT"))
    if tail:
        problems.append("KORVEL.DAT ends with a %d-byte fragment" % tail)
    # Every use of a run that succeeded is in the file, and none beyond what all runs held.
    done_uses, done_minutes = tally(entries, lambda e: not (e["killed"] or e["failed"]))
    all_uses, all_minutes = tally(entries, lambda e: True)
    valid_dates = {(d.year, d.month, d.day) for d in
                   (kb.today(), kb.today() - datetime.timedelta(days=1))}
    # Per door: its records, and the uses and minutes they hold together, so that a door
    # split over two records and a use lost show as what they are.
    doors = {}
    for index, r in enumerate(records):
        name = r["name"]
        if name == "<deleted>":
            if not purge:
                problems.append("record %d is a deleted slot, though nothing was purged" % index)
            continue
        if name not in all_uses:
            if not (purge and name.startswith("ANCIENT DOOR")):
                problems.append("record %d names %r, which no call ran" % (index, name))
            continue
        if r["date"] not in valid_dates:
            problems.append("door %r last used %r" % (name, r["date"]))
        d = doors.setdefault(name, {"records": [], "uses": 0, "minutes": 0})
        d["records"].append(index)
        d["uses"] += r["uses"]
        d["minutes"] += r["minutes"]
    for name, d in sorted(doors.items()):
        if len(d["records"]) > 1:
            problems.append("door %r has %d records %r" % (name, len(d["records"]),
                                                           d["records"]))
        lo_u, hi_u = done_uses.get(name, 0), all_uses[name]
        lo_m, hi_m = done_minutes.get(name, 0), all_minutes[name]
        if not (lo_u <= d["uses"] <= hi_u and lo_m <= d["minutes"] <= hi_m):
            problems.append("door %r: %d uses / %d minutes, expected %s / %s" % (
                name, d["uses"], d["minutes"],
                lo_u if lo_u == hi_u else "%d..%d" % (lo_u, hi_u),
                lo_m if lo_m == hi_m else "%d..%d" % (lo_m, hi_m)))
    for name in all_uses:
        if name not in doors and done_uses.get(name, 0) > 0:
            problems.append("door %r was used but has no record" % name)
    if purge:
        left = [r["name"] for r in records if r["name"].startswith("ANCIENT DOOR")]
        if left:
            problems.append("%d records past purging were not purged" % len(left))
    return records


def check_bulletins(work, nodes, problems, records=None, purge=False):
    """Every distinct bulletin base: both files whole. With `records`, each must list exactly
    those records (only after a quiet run, when nothing changed since the bulletins)."""
    broken = 0
    for base in sorted({bulletin_base(work, n) for n in range(1, nodes + 1)}):
        try:
            with open(base + ".BBS", "rb") as f:
                ascii_raw = kb.read_fresh(f)
            with open(base + ".ANS", "rb") as f:
                ansi_raw = kb.read_fresh(f)
            parsed = bulletin_check.parse_ascii(ascii_raw)
            bulletin_check.parse_ansi(ansi_raw)
            if records is not None:
                bulletin_check.check_ansi_matches(ansi_raw, ascii_raw)
                want = [bulletin_check.expected_row(r, old=False) for r in records]
                if purge:  # the history rows are old; their average shows **OLD**
                    for w, r in zip(want, records):
                        if r["name"] == "<deleted>":
                            w["average"] = "**OLD**"
                if parsed["rows"] != want:
                    raise bulletin_check.BulletinError("rows differ from KORVEL.DAT")
                if parsed["page_count"] != max(1, -(-len(records) // 15)):
                    raise bulletin_check.BulletinError("page count %d" % parsed["page_count"])
        except (OSError, bulletin_check.BulletinError) as e:
            broken += 1
            if records is not None:
                problems.append("%s: %s" % (os.path.relpath(base, work), e))
    return broken


def settle(args, views, nodes, problems):
    """One more call without doors on every node, and one run of each, one after the other."""
    for node in range(1, nodes + 1):
        main, _ = node_paths(node)
        work = views[machine(args, node)]
        kb.write_text(os.path.join(kb.host_path(work, main), "MWORK", "CALLERS.LOG"),
                      kb.call_rows(node, "LAST CALLER", 600, []), append=True)
        korvel, wrap = node_program(args, node)
        result = kb.run_korvel(korvel, "KORVEL.%d" % node, work, timeout=args.timeout, wrap=wrap)
        if result.code != 0 or any(m in result.output for m in kb.ERROR_MARKERS):
            problems.append("node %d's quiet run: exit %s, %s" % (node, result.code,
                                                                   result.message()))


class Fault:
    """What the nodes and the fault command tell each other across processes."""

    def __init__(self):
        self.round_started = multiprocessing.Event()
        self.ended = multiprocessing.Event()


def run_during(args, fault, drivers):
    """Once the chosen round has started, the fault command; its exit code (None when it ran
    past --during-timeout) and when it started and ended."""
    try:
        while not fault.round_started.wait(0.5):
            if not any(d.is_alive() for d in drivers):
                return None, None, None
        time.sleep(args.during_after)
        print("stress: round %d: %s" % (args.during_round, args.during), flush=True)
        started = time.monotonic()
        try:
            code = subprocess.call(shlex.split(args.during), stdin=subprocess.DEVNULL,
                                   timeout=args.during_timeout)
        except subprocess.TimeoutExpired:
            code = None
        return code, started, time.monotonic()
    finally:
        fault.ended.set()


def judge_fault(args, outcome, entries, problems):
    """Spares the runs that overlapped the fault and failed (not hung): judged as killed."""
    code, started, ended = outcome
    if started is None:
        problems.append("the fault never ran: round %d did not start" % args.during_round)
        return
    if code != 0:
        problems.append("the fault command ended with %s" % (
            "exit %d" % code if code is not None else "a timeout"))
    hit = [e for e in entries if e["span"][0] < ended and e["span"][1] > started]
    spared = [e for e in hit if e["failed"] and not e["timed_out"]]
    for e in spared:
        print("during the fault: node %d run %d: exit %s after %.1f s: %s" % (
            e["node"], e["run"], e["code"], e["seconds"],
            kb.RunResult(e["code"], e.pop("output"), 0).message()))
    late = [e["span"][1] - ended for e in hit]
    print("fault: %.1f s, round %d; runs during it: %d, failed %d; the last ended %.1f s after "
          "it" % (ended - started, args.during_round, len(hit), len(spared), max(late + [0])))
    if not hit:
        problems.append("the fault fell outside every run")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvel", required=True)
    parser.add_argument("--nodes", type=int, default=16)
    parser.add_argument("--runs", type=int, default=25)
    parser.add_argument("--kill", type=float, default=0.0,
                        help="share of runs killed at a random moment (0 to 1)")
    parser.add_argument("--purge", action="store_true")
    parser.add_argument("--same-call", action="store_true",
                        help="every node counts the same call in each round")
    parser.add_argument("--root", help="make the boards in a new directory under this one")
    parser.add_argument("--second-root",
                        help="the --root directory as a second machine mounts it")
    parser.add_argument("--prefix", default="", help="command that starts the first machine's runs")
    parser.add_argument("--second-prefix", default="",
                        help="command that starts the second machine's runs")
    parser.add_argument("--seed", type=int, default=int(time.time()) % 100000)
    parser.add_argument("--timeout", type=float, default=240,
                        help="a run still going after this many seconds counts as a hang")
    parser.add_argument("--keep", action="store_true", help="keep the boards for a look")
    parser.add_argument("--windows-korvel", help="the Windows build, for a mixed board")
    parser.add_argument("--windows-prefix", default="wine",
                        help="the command that runs the Windows build")
    parser.add_argument("--checks", action="store_true",
                        help="run korvel --check beside the nodes; none may say a run fails")
    parser.add_argument("--during", help="a command run once while the nodes run")
    parser.add_argument("--during-round", type=int, default=2,
                        help="the round that --during falls in")
    parser.add_argument("--during-after", type=float, default=0.2,
                        help="seconds into that round before --during starts")
    parser.add_argument("--during-timeout", type=float, default=600,
                        help="--during is stopped after this many seconds")
    args = parser.parse_args()
    args.korvel = os.path.abspath(args.korvel)
    if args.windows_korvel:
        args.windows_korvel = os.path.abspath(args.windows_korvel)
    if args.second_root and not args.root:
        parser.error("--second-root needs --root")
    args.prefixes = [shlex.split(args.prefix), shlex.split(args.second_prefix)]

    root = tempfile.mkdtemp(prefix="korvel-stress-", dir=args.root)
    print("stress: %d nodes x %d runs, kill %.2f, purge %s, same call %s, seed %d, in %s%s" % (
        args.nodes, args.runs, args.kill, args.purge, args.same_call, args.seed, root,
        " and " + args.second_root if args.second_root else ""), flush=True)
    if args.windows_korvel:
        print("mixed board: Windows nodes %s" % " ".join(
            str(n) for n in range(1, args.nodes + 1) if runs_windows_build(args, n)), flush=True)
    work = build_boards(root, args.nodes, args.purge)
    views = [work]
    if args.second_root:
        views.append(os.path.join(args.second_root, os.path.basename(root), "WORK"))
        if not kb.wait_visible(os.path.join(views[1], "KORVEL.%d" % args.nodes)):
            print("stress: the second root does not show the boards made under the first")
            return 1
    barrier = multiprocessing.Barrier(args.nodes)
    fault = Fault()
    # The ledgers stay on this host's own disk, whatever happens to the boards' mount.
    ledger_dir = tempfile.mkdtemp(prefix="korvel-stress-ledgers-")
    ledgers = [os.path.join(ledger_dir, "ledger-%02d.jsonl" % n)
               for n in range(1, args.nodes + 1)]
    started = time.monotonic()
    drivers = [multiprocessing.Process(target=node_driver,
                                       args=(n, args, views, barrier, ledgers[n - 1], fault))
               for n in range(1, args.nodes + 1)]
    for d in drivers:
        d.start()
    check_results = []
    stop_checks = threading.Event()
    # Four checks at a time, each on a node of its own choice.
    checkers = [threading.Thread(target=run_checks, args=(args, work, stop_checks, check_results,
                                                           seed))
                for seed in range(4 if args.checks else 0)]
    for checker in checkers:
        checker.start()
    outcome = run_during(args, fault, drivers) if args.during else None
    for d in drivers:
        d.join()
    wall = time.monotonic() - started
    stop_checks.set()
    for checker in checkers:
        checker.join()

    problems = []
    entries = []
    for n, path in enumerate(ledgers, 1):
        if drivers[n - 1].exitcode != 0:
            problems.append("node %d's driver failed (%s)" % (n, drivers[n - 1].exitcode))
        with open(path) as f:
            entries += [json.loads(line) for line in f]
    if args.during:
        judge_fault(args, outcome, entries, problems)
    if args.checks:
        judge_checks(check_results, entries, problems)
    for e in entries:
        if "output" in e:
            problems.append("node %d run %d: exit %s%s: %s" % (
                e["node"], e["run"], e["code"], " (hang)" if e["timed_out"] else "",
                kb.RunResult(e["code"], e["output"], 0).message()))
    killed = sum(e["killed"] for e in entries)
    uses = sum(len(e["uses"]) for e in entries)

    check_data_file(work, entries, args.purge, problems)
    broken_before = check_bulletins(work, args.nodes, problems)
    if broken_before and not (args.kill or args.during):
        problems.append("%d bulletin bases were not whole after the stress" % broken_before)
    settle(args, views, args.nodes, problems)
    records, _ = kb.read_records(os.path.join(work, "KORVEL.DAT"))
    check_bulletins(work, args.nodes, problems, records, args.purge)

    seconds = sorted(e["seconds"] for e in entries if not e["killed"])
    print("runs: %d (%d killed), counted door uses: %d, records: %d" % (
        len(entries), killed, uses, len(records)))
    if seconds:
        print("wall %.1f s; one run: median %.2f s, 90%% %.2f s, longest %.2f s" % (
            wall, statistics.median(seconds), seconds[int(0.9 * (len(seconds) - 1))],
            seconds[-1]))
    if args.kill or args.during:
        print("bulletin bases cut short by a kill or the fault and repaired by the next run: "
              "%d" % broken_before)
    for p in problems:
        print("PROBLEM: " + p)
    print("stress: %s" % ("FAILED" if problems else "passed"))
    if not args.keep and not problems:
        shutil.rmtree(root)
        shutil.rmtree(ledger_dir)
    else:
        print("stress: the boards are in %s, the ledgers in %s" % (root, ledger_dir))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
