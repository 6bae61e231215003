#!/usr/bin/env python3
"""korvel's locks and sharing modes between two machines that mount one network file system.

Node A runs on the first machine (mount and network namespace), node B on the second; each is
the program's own file services (lock_probe) driven line by line. Checked: the record regions
of KORVEL.DAT (record n at offset n, length 52) conflict across the machines exactly where they
overlap; so does the new-door byte at offset 0xFFFFFFF0; shared locks of overlapping records
(and of a span of records, read under one lock) are held on both machines at once while any
exclusive lock that meets one is refused, and granted once all let go; the sharing modes, kept on bytes from
2^62, refuse across machines what DOS refuses; a close and a SIGKILL release everything; and a
record written under its lock on one machine is what the other machine reads under the lock,
even when that machine read the record before (and, with --plain-reads-fresh, read without a
lock after taking and giving back the lock, for a mount that keeps no file data in the
machine); and a record added at the end of a file under its lock on one machine is found, with
the file's new size, by the other machine under the lock; and a write through a handle that
others may write beside waits for the file's write gate while the other machine holds it.

    lock_checks.py --probe build/tests/netfs/korvel_lock_probe --mounts M1 M2 --ns N1 N2
"""
import argparse
import fcntl
import os
import select
import shutil
import struct
import subprocess
import sys
import threading
import time

RECORD = 52
NEW_DOOR_BYTE = 0xFFFFFFF0
READ_WRITE_DENY_NONE = 0x42
READ_DENY_NONE = 0x40
READ_DENY_WRITE = 0x20
LOCK_VIOLATION = "33"
ACCESS_DENIED = "5"
COHERENCE_ROUNDS = 40
BOUND_MS = 1000          # a wait's bound, as between two attempts of the program
LONG_BOUND_MS = 20000    # far beyond any hold below
HOLD_S = 1.0
WAITERS = 24             # a third on A's machine, the rest on B's: more at once on one mount
                         # than a FUSE client has threads for requests (10 by default)
SHORT_WAITS = 20         # each waiter's waits of SHORT_BOUND_MS, all ended by their bound
SHORT_BOUND_MS = 50
HUNG_S = 30              # no answer by then: the client stopped answering


class Probe:
    def __init__(self, path, ns, cwd):
        prefix = ["nsenter", "--net=/run/netns/" + ns] if ns else []
        self.proc = subprocess.Popen(prefix + [path], cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)

    def __call__(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()
        if not select.select([self.proc.stdout], [], [], HUNG_S)[0]:
            raise Hung("no answer to %r in %d s" % (line, HUNG_S))
        answer = self.proc.stdout.readline()
        if not answer:
            raise RuntimeError("the probe ended at %r" % line)
        return answer.strip()

    def kill(self):
        kill_probes([self])

    def end(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def kill_probes(probes):
    for p in probes:
        p.proc.kill()
    deadline = time.monotonic() + 10
    for p in probes:
        try:
            p.proc.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            pass  # stuck in a client that stopped answering: the harness's tear-down ends both


class Hung(Exception):
    """A client that stopped answering."""


def in_threads(work, items):
    """`work(item)` for every item at once, each in a thread; raises Hung when one of them
    met a client that stopped answering, or is not done after HUNG_S."""
    problems = []

    def run(item):
        try:
            work(item)
        except Hung as e:
            problems.append(str(e))
    threads = [threading.Thread(target=run, args=(i,), daemon=True) for i in items]
    for t in threads:
        t.start()
    return threads, problems


def join_all(started, what):
    threads, problems = started
    deadline = time.monotonic() + HUNG_S + 10
    for t in threads:
        t.join(max(0.0, deadline - time.monotonic()))
    left = sum(t.is_alive() for t in threads)
    if left or problems:
        raise Hung("%s: %s" % (what, problems[0] if problems else "%d of %d still waiting" %
                               (left, len(threads))))


class Checks:
    def __init__(self):
        self.failures = []
        self.count = 0

    def expect(self, what, got, want):
        self.count += 1
        ok = got == want
        print("%-4s %-62s %s" % ("ok" if ok else "FAIL", what, got if ok else
                                 "%s, expected %s" % (got, want)), flush=True)
        if not ok:
            self.failures.append(what)


def wait_for(probe, line, want, seconds=5.0):
    """The answer to `line` once it is `want` (asked again for a few seconds), and the wait."""
    started = time.monotonic()
    while True:
        got = probe(line)
        if got == want or time.monotonic() - started > seconds:
            return got, time.monotonic() - started
        time.sleep(0.05)


def record_bytes(tag, n):
    return bytes((tag * 31 + n * 7 + i) % 256 for i in range(RECORD)).hex()


def regions(a, b, c):
    c.expect("A opens DATA.DAT read/write, deny none",
             a("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE), "0")
    c.expect("B opens it too", b("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE), "0")
    c.expect("A locks record 5 (bytes 5-56)", a("lock 0 5 52"), "0")
    for offset, want in ((0, LOCK_VIOLATION), (40, LOCK_VIOLATION), (56, LOCK_VIOLATION),
                         (57, "0")):
        got = b("lock 0 %d 52" % offset)
        c.expect("B locks record %d (bytes %d-%d)" % (offset, offset, offset + 51), got, want)
        if got == "0":
            b("unlock 0 %d 52" % offset)
    c.expect("A unlocks record 5", a("unlock 0 5 52"), "0")
    c.expect("B then locks record 0", b("lock 0 0 52"), "0")
    c.expect("A locks record 0 while B holds it", a("lock 0 0 52"), LOCK_VIOLATION)
    b("unlock 0 0 52")

    c.expect("A takes the new-door byte (0xFFFFFFF0)", a("lock 0 %d 1" % NEW_DOOR_BYTE), "0")
    c.expect("B asks for it", b("lock 0 %d 1" % NEW_DOOR_BYTE), LOCK_VIOLATION)
    c.expect("B locks the last record below it", b("lock 0 %d 52" % (NEW_DOOR_BYTE - 52)), "0")
    b("unlock 0 %d 52" % (NEW_DOOR_BYTE - 52))
    a("unlock 0 %d 1" % NEW_DOOR_BYTE)
    c.expect("B takes it once A let go", b("lock 0 %d 1" % NEW_DOOR_BYTE), "0")
    b("unlock 0 %d 1" % NEW_DOOR_BYTE)


def shared_regions(a, b, c):
    # Slot 0 of each probe is DATA.DAT as regions() left it open; slot 3 is a second open of it
    # (another lock owner), the writer.
    for probe, name in ((a, "A"), (b, "B")):
        c.expect("%s opens DATA.DAT a second time" % name,
                 probe("open 3 DATA.DAT %d" % READ_WRITE_DENY_NONE), "0")
    c.expect("A reads record 5 under a shared lock (bytes 5-56)", a("slock 0 5 52"), "0")
    c.expect("B reads record 20 under a shared lock (bytes 20-71) meanwhile", b("slock 0 20 52"),
             "0")
    c.expect("a writer of record 30 on A's machine is refused", a("lock 3 30 52"), LOCK_VIOLATION)
    c.expect("a writer of record 30 on B's machine is refused", b("lock 3 30 52"), LOCK_VIOLATION)
    a("unlock 0 5 52")
    c.expect("once A let go, the writer on A's machine is refused for B's lock",
             a("lock 3 30 52"), LOCK_VIOLATION)
    b("unlock 0 20 52")
    got, _ = wait_for(a, "lock 3 30 52", "0")
    c.expect("once both let go, the writer gets record 30", got, "0")
    c.expect("a reader of record 40 on B's machine is refused while it writes",
             b("slock 0 40 52"), LOCK_VIOLATION)
    a("unlock 3 30 52")

    span = 128 - 1 + RECORD  # records 128 to 255 under one lock: bytes 128 to 306
    c.expect("A reads records 128-255 under one shared lock", a("slock 0 128 %d" % span), "0")
    c.expect("B reads record 200 meanwhile", b("slock 0 200 52"), "0")
    b("unlock 0 200 52")
    c.expect("B writes record 306 (its first byte the span's last)", b("lock 3 306 52"),
             LOCK_VIOLATION)
    c.expect("B writes record 307", b("lock 3 307 52"), "0")
    b("unlock 3 307 52")
    a("unlock 0 128 %d" % span)
    for probe in (a, b):
        probe("close 3")


def sharing(a, b, c):
    c.expect("A opens SHARE.DAT read only, deny write", a("open 1 SHARE.DAT %d" % READ_DENY_WRITE), "0")
    c.expect("B opens it read/write, deny none", b("open 1 SHARE.DAT %d" % READ_WRITE_DENY_NONE),
             ACCESS_DENIED)
    c.expect("B opens it read only, deny none", b("open 1 SHARE.DAT %d" % READ_DENY_NONE), "0")
    b("close 1")
    c.expect("A closes", a("close 1"), "0")
    c.expect("B opens it read/write now", b("open 1 SHARE.DAT %d" % READ_WRITE_DENY_NONE), "0")
    c.expect("A opens it read only, deny write", a("open 1 SHARE.DAT %d" % READ_DENY_WRITE),
             ACCESS_DENIED)
    b("close 1")

    c.expect("A creates BULLETIN.BBS (compatibility)", a("create 2 BULLETIN.BBS"), "0")
    c.expect("B opens it read only, deny none", b("open 2 BULLETIN.BBS %d" % READ_DENY_NONE),
             ACCESS_DENIED)
    c.expect("B creates it", b("create 2 BULLETIN.BBS"), ACCESS_DENIED)
    a("close 2")
    c.expect("B creates it once A closed", b("create 2 BULLETIN.BBS"), "0")
    b("close 2")


def release(a, b, c, probe_path, ns_a, cwd_a):
    c.expect("A locks record 100", a("lock 0 100 52"), "0")
    c.expect("B locks record 100", b("lock 0 100 52"), LOCK_VIOLATION)
    c.expect("A closes DATA.DAT", a("close 0"), "0")
    got, waited = wait_for(b, "lock 0 100 52", "0")
    c.expect("B locks record 100 after A's close (%.2f s)" % waited, got, "0")
    b("unlock 0 100 52")

    doomed = Probe(probe_path, ns_a, cwd_a)
    doomed("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE)
    doomed("open 1 SHARE.DAT %d" % READ_DENY_WRITE)
    c.expect("A' locks record 200", doomed("lock 0 200 52"), "0")
    c.expect("B locks record 200", b("lock 0 200 52"), LOCK_VIOLATION)
    doomed.kill()
    got, waited = wait_for(b, "lock 0 200 52", "0")
    c.expect("B locks record 200 after A' was killed (%.2f s)" % waited, got, "0")
    b("unlock 0 200 52")
    got, waited = wait_for(b, "open 1 SHARE.DAT %d" % READ_WRITE_DENY_NONE, "0")
    c.expect("B opens SHARE.DAT for writing after the kill (%.2f s)" % waited, got, "0")
    b("close 1")


KEPT_OPEN = "under the lock, kept open"
OPENED_AGAIN = "under the lock, opened again"
AFTER_THE_LOCK = "after the lock, none held"


def coherence(a, b, c, ways):
    """B reads a record (so its machine may keep the page), A rewrites it under the record's
    lock, B locks and reads it again: B must see A's bytes. Once with B's handle kept open,
    once with a new open, as every run of the program makes. AFTER_THE_LOCK: B reads without
    a lock, before and after taking and giving back the lock, an ordinary read that the program
    does not route past the client's cache, fresh only on a mount that keeps no file data."""
    a("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE)
    stale = dict.fromkeys(ways, 0)
    rounds = COHERENCE_ROUNDS // 2 * len(ways)
    for rnd in range(rounds):
        way = ways[rnd % len(ways)]
        n = rnd % 8
        offset = n * RECORD
        locked = way != AFTER_THE_LOCK
        b("lock 0 %d 52" % n)
        if locked:
            b("read 0 %d 52" % offset)
        b("unlock 0 %d 52" % n)
        if not locked:
            b("read 0 %d 52" % offset)
        if way == OPENED_AGAIN:
            b("close 0")
        want = record_bytes(rnd + 1, n)
        a("lock 0 %d 52" % n)
        a("write 0 %d %s" % (offset, want))
        a("unlock 0 %d 52" % n)
        if way == OPENED_AGAIN:
            b("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE)
        b("lock 0 %d 52" % n)
        got = b("read 0 %d 52" % offset) if locked else None
        b("unlock 0 %d 52" % n)
        if not locked:
            got = b("read 0 %d 52" % offset)
        if got != "0 " + want:
            stale[way] += 1
    for way, count in stale.items():
        c.expect("B reads A's record %s (%d rounds)" % (way, rounds // len(ways)),
                 "%d stale" % count, "0 stale")
    a("close 0")


def growth(a, b, c):
    """A adds a record at the end of a file under that record's lock, as a node adds a door; B,
    which looked at the file's size before, takes the lock and must find the new size and the
    new record, with its handle kept open and with a new open. A client that keeps a file's
    attributes without the server telling it of changes (GlusterFS's md-cache without cache
    invalidation) hands B the old size, and B would write its own new record over A's."""
    a("create 1 GROW.DAT")
    a("close 1")
    a("open 1 GROW.DAT %d" % READ_WRITE_DENY_NONE)
    b("open 1 GROW.DAT %d" % READ_WRITE_DENY_NONE)
    ways = [KEPT_OPEN, OPENED_AGAIN]
    stale = dict.fromkeys(ways, 0)
    rounds = COHERENCE_ROUNDS // 2 * len(ways)
    for n in range(rounds):
        way = ways[n % len(ways)]
        b("lock 1 %d 52" % n)
        b("size 1")
        b("unlock 1 %d 52" % n)
        if way == OPENED_AGAIN:
            b("close 1")
        want = record_bytes(n + 1, n)
        a("lock 1 %d 52" % n)
        a("write 1 %d %s" % (n * RECORD, want))
        a("unlock 1 %d 52" % n)
        if way == OPENED_AGAIN:
            b("open 1 GROW.DAT %d" % READ_WRITE_DENY_NONE)
        b("lock 1 %d 52" % n)
        size = b("size 1")
        got = b("read 1 %d 52" % (n * RECORD))
        b("unlock 1 %d 52" % n)
        if size != "0 %d" % ((n + 1) * RECORD) or got != "0 " + want:
            stale[way] += 1
    for way, count in stale.items():
        c.expect("B finds A's added record %s (%d rounds)" % (way, rounds // len(ways)),
                 "%d stale" % count, "0 stale")
    a("close 1")
    b("close 1")


WRITE_GATE_BYTE = (1 << 62) + 5
GATE_WAIT_S = 2.0        # how long a write waits for the gate before it is refused
READ_WRITE_DENY_WRITE = 0x22


def hold_write_gate(path):
    """An open of `path` holding the write gate's byte, as another node's write does; let go by
    closing the returned descriptor."""
    fd = os.open(path, os.O_RDWR)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET,
                                                   WRITE_GATE_BYTE, 1, 0))
    return fd


def timed(probe, line):
    """The probe's answer to `line`, and how long it took in seconds."""
    started = time.monotonic()
    got = probe(line)
    return got, time.monotonic() - started


def write_gate(a, c, where, gated):
    """On a FUSE mount that needs it, a write through a handle that others may write beside
    waits while another machine's write holds the file's write gate, goes on once it is let go,
    and is refused as a write into a locked region when the gate stays held; a handle that
    denies others writing never waits for it. On a mount spared the gate, no write waits."""
    with open(os.path.join(where[0], "GATE.DAT"), "wb") as f:
        f.write(bytes(RECORD * 4))
    with open(os.path.join(where[0], "ALONE.DAT"), "wb") as f:
        f.write(bytes(RECORD * 4))
    if not seen_through_second(where, "ALONE.DAT"):
        return
    a("open 4 GATE.DAT %d" % READ_WRITE_DENY_NONE)
    a("open 5 ALONE.DAT %d" % READ_WRITE_DENY_WRITE)
    if gated:
        gated_writes(a, c, where)
    else:
        gate = hold_write_gate(os.path.join(where[1], "GATE.DAT"))
        got, waited = timed(a, "write 4 52 %s" % record_bytes(1, 1))
        os.close(gate)
        c.expect("this mount's writes never wait for a write gate (%.2f s)" % waited,
                 (got, waited < HOLD_S), ("0", True))
    a("close 4")
    a("close 5")


def gated_writes(a, c, where):
    """write_gate's checks on a mount that needs the gate: GATE.DAT open deny none in A's slot
    4, ALONE.DAT deny write in slot 5."""
    gate = hold_write_gate(os.path.join(where[1], "GATE.DAT"))
    release = later(HOLD_S, lambda: os.close(gate))
    got, waited = timed(a, "write 4 52 %s" % record_bytes(1, 1))
    release.join()
    c.expect("A's write waits for B's write gate, then is made (%.2f s)" % waited,
             (got, waited >= HOLD_S * 0.9), ("0", True))

    gate = hold_write_gate(os.path.join(where[1], "GATE.DAT"))
    try:
        got, waited = timed(a, "write 4 104 %s" % record_bytes(2, 2))
        c.expect("A's write while B keeps the gate is refused (%.2f s)" % waited,
                 (got, waited >= GATE_WAIT_S * 0.9), (LOCK_VIOLATION, True))
        c.expect("and wrote nothing", a("read 4 104 52"), "0 " + bytes(RECORD).hex())
        got, waited = timed(a, "write 5 52 %s" % record_bytes(3, 1))
        c.expect("a write through a handle that denies writing does not wait (%.2f s)" % waited,
                 (got, waited < HOLD_S), ("0", True))
    finally:
        os.close(gate)


def later(seconds, action):
    """Runs `action` after `seconds` in a thread; the thread, whose `at` is when it ran."""
    def run():
        time.sleep(seconds)
        thread.at = time.monotonic()
        action()
    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread


def wait_answer(answer):
    """A waiting command's answer: (code, milliseconds waited)."""
    code, waited = answer.split()
    return code, int(waited)


def waits(a, b, c, probe_path, ns, where):
    """The waits between attempts across the machines: a wait ends when the other machine lets
    go, not at its bound; one that nobody lets go ends at its bound and leaves no request
    behind; and many waiters on both machines, most of them ended by their bounds, leave both
    clients working and are all granted in turn."""
    a("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE)  # B's is open still
    a("lock 0 300 52")
    release = later(HOLD_S, lambda: a("unlock 0 300 52"))
    code, waited = wait_answer(b("waitlock 0 300 52 %d" % LONG_BOUND_MS))
    lag = time.monotonic() - release.at
    release.join()
    c.expect("B's wait for record 300 ends at A's unlock (%.0f ms after it)" % (lag * 1000),
             (code, waited < LONG_BOUND_MS), ("0", True))
    b("unlock 0 300 52")

    a("lock 0 300 52")
    code, waited = wait_answer(b("waitlock 0 300 52 %d" % BOUND_MS))
    c.expect("B's wait while A holds it ends at its bound (%d ms)" % waited,
             (code, waited >= BOUND_MS), (LOCK_VIOLATION, True))
    a("unlock 0 300 52")
    c.expect("A locks record 300 again: B's ended wait left nothing", a("lock 0 300 52"), "0")
    a("unlock 0 300 52")

    a("open 1 SHARE.DAT %d" % READ_DENY_WRITE)
    release = later(HOLD_S, lambda: a("close 1"))
    code, waited = wait_answer(b("waitopen 1 SHARE.DAT %d %d" % (READ_WRITE_DENY_NONE,
                                                                   LONG_BOUND_MS)))
    lag = time.monotonic() - release.at
    release.join()
    c.expect("B's wait to open SHARE.DAT for writing ends at A's close (%.0f ms after it)" %
             (lag * 1000), (code, waited < LONG_BOUND_MS), ("0", True))
    b("close 1")

    many_waiters(a, c, probe_path, ns, where)
    for name, p in (("A", a), ("B", b)):
        c.expect("%s locks and unlocks a record after the waiters" % name,
                 (p("lock 0 500 52"), p("unlock 0 500 52")), ("0", "0"))
    a("close 0")


def many_waiters(a, c, probe_path, ns, where):
    """Half the waiters block on A's record while the other half are each interrupted by
    their bounds again and again; then A lets go, and every waiter gets the record in turn."""
    machine = [0 if i % 3 == 0 else 1 for i in range(WAITERS)]
    waiters = [Probe(probe_path, ns[m], where[m]) for m in machine]
    blocked, interrupted = waiters[:WAITERS // 2], waiters[WAITERS // 2:]
    answers = {}

    def take(p):
        answer = p("waitlock 0 400 52 %d" % LONG_BOUND_MS)
        answers.setdefault(p, []).append(wait_answer(answer))
        p("unlock 0 400 52")

    def ended(p):
        for _ in range(SHORT_WAITS):
            answer = p("waitlock 0 400 52 %d" % SHORT_BOUND_MS)
            answers.setdefault(p, []).append(wait_answer(answer))

    try:
        for p in waiters:
            p("open 0 DATA.DAT %d" % READ_WRITE_DENY_NONE)
        a("lock 0 400 52")
        takers = in_threads(take, blocked)
        join_all(in_threads(ended, interrupted), "waiters ended by their bounds")
        codes = [code for p in interrupted for code, _ in answers[p]]
        c.expect("%d waits of %d ms from both machines while A holds, each ended by its bound" %
                 (len(codes), SHORT_BOUND_MS), codes.count(LOCK_VIOLATION), len(codes))
        more = in_threads(take, interrupted)
        time.sleep(0.3)
        started = time.monotonic()
        a("unlock 0 400 52")
        join_all(takers, "waiters for A's release")
        join_all(more, "waiters for A's release")
        took = time.monotonic() - started
        granted = [answers[p][-1][0] for p in waiters]
        c.expect("then all %d waiters get record 400 in turn (%.2f s)" % (len(waiters), took),
                 granted.count("0"), len(waiters))
    finally:
        kill_probes(waiters)


def seen_through_second(where, name, seconds=10):
    """Whether the file made through the first mount appears through the second in time."""
    deadline = time.monotonic() + seconds
    while not os.path.exists(os.path.join(where[1], name)):
        if time.monotonic() > deadline:
            print("the second mount does not see the first one's files")
            return False
        time.sleep(0.1)
    return True


def probes_on_data_file(args, folder):
    """A folder of its own on both mounts with DATA.DAT of 20 records, made through the first,
    and a probe on each machine working in it; None when the second mount does not show it."""
    where = [os.path.join(m, folder) for m in args.mounts]
    os.makedirs(where[0])
    with open(os.path.join(where[0], "DATA.DAT"), "wb") as f:
        f.write(bytes(RECORD * 20))
    if not seen_through_second(where, "DATA.DAT"):
        return None
    probe = os.path.abspath(args.probe)
    return Probe(probe, args.ns[0], where[0]), Probe(probe, args.ns[1], where[1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--probe", required=True)
    parser.add_argument("--mounts", nargs=2, required=True)
    parser.add_argument("--ns", nargs=2, default=[None, None])
    parser.add_argument("--plain-reads-fresh", action="store_true",
                        help="the mount caches no file data: reads outside a lock are fresh too")
    parser.add_argument("--no-write-gate", action="store_true",
                        help="the mount's client is spared the write gate")
    args = parser.parse_args()
    probe_path = os.path.abspath(args.probe)
    where = [os.path.join(m, "lock-checks") for m in args.mounts]
    os.makedirs(where[0])
    with open(os.path.join(where[0], "DATA.DAT"), "wb") as f:
        f.write(bytes(RECORD * 300))
    open(os.path.join(where[0], "SHARE.DAT"), "wb").close()
    if not seen_through_second(where, "SHARE.DAT"):
        return 1

    a = Probe(probe_path, args.ns[0], where[0])
    b = Probe(probe_path, args.ns[1], where[1])
    c = Checks()
    hung = False
    try:
        regions(a, b, c)
        shared_regions(a, b, c)
        sharing(a, b, c)
        release(a, b, c, probe_path, args.ns[0], where[0])
        coherence(a, b, c, [KEPT_OPEN, OPENED_AGAIN] +
                  ([AFTER_THE_LOCK] if args.plain_reads_fresh else []))
        growth(a, b, c)
        write_gate(a, c, where, not args.no_write_gate)
        waits(a, b, c, probe_path, args.ns, where)
    except Hung as e:
        hung = True
        c.expect("the waits across the machines end", str(e), "all ended")
    finally:
        kill_probes([a, b])
    if not hung:  # a client that stopped answering would hang the removal as well
        shutil.rmtree(where[0], ignore_errors=True)
    print("lock checks: %d passed, %d failed" % (c.count - len(c.failures), len(c.failures)))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
