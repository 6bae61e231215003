#!/usr/bin/env python3
"""Nodes of both hosts on one file: a Linux node and a Windows node (under wine) see each
other's opens as two nodes of one host would.

Each node is the probe program (node_probe.cpp) built for its host, which opens, creates and
closes files through the program's file services on command. With both hosts' probes:

- every pair of an open held by one node and an open asked by another (access and sharing
  codes), in each direction between the hosts and on each host alone, is granted or refused
  by the DOS sharing rules;
- a Windows open holds the same reserved bytes as a Linux open of the same mode;
- a create on either host against an open held on the other is refused and cuts nothing;
- the program's retrying opens against a file held throughout on the other host make all 60
  attempts (on a clock of the probe's own), and a directory, a FIFO or a device where the file
  belongs is answered with 2 at its first attempt;
- shared locks of overlapping records (and of a span of records under one lock) are held by
  nodes of both hosts at once, while an exclusive lock that meets one is refused on either
  host, and granted once all have let go;
- with both hosts' builds of korvel, a board file held throughout by a node of the other host
  gives the same screen and exit code on both hosts, and the held file is left as it was.

    test_mixed_hosts.py --linux-probe build/tests/node_probe
        [--windows-probe build-win/tests/node_probe.exe --windows-prefix wine]
        [--linux-korvel build/korvel --windows-korvel build-win/korvel.exe]

Without the Windows probe only the Linux host's own pairs run.
"""
import argparse
import contextlib
import fcntl
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import korvel_e2e as e2e  # noqa: E402

ARGS = None

ACCESSES = (0, 1, 2)
SHARINGS = (0, 16, 32, 48, 64)  # compatibility, deny read and write, deny write, deny read, none
MODES = [a | s for s in SHARINGS for a in ACCESSES]
CREATE_MODE = 2  # a create is read and write in compatibility mode

ACCESS_DENIED = 5
NOT_FOUND = 2
ATTEMPTS = 60

SHARING_BASE = 1 << 62
CLAIM_BYTES = range(SHARING_BASE, SHARING_BASE + 4)
F_OFD_GETLK = getattr(fcntl, "F_OFD_GETLK", 36)


def dos_agrees(held, asked):
    """DOS's rule for two opens of different processes."""
    def part(mode):
        access, sharing = mode & 7, mode & 0x70
        if sharing == 0:  # compatibility mode meets every open of another process
            return None
        reads, writes = access != 1, access != 0
        denies_read, denies_write = sharing in (16, 48), sharing in (16, 32)
        return reads, writes, denies_read, denies_write
    a, b = part(held), part(asked)
    if a is None or b is None:
        return False

    def denied(x, y):  # x's access against y's denials
        return (x[0] and y[2]) or (x[1] and y[3])
    return not denied(b, a) and not denied(a, b)


# Under load the emulator now and then fails to start a program at all: it ends at once,
# having printed nothing. A program that never ran is started again, this many times at most.
STARTS = 3


class Probe:
    """One node: the probe program of a host, in the folder of the files."""

    def __init__(self, host, folder):
        self.host = host
        command = ([ARGS.linux_probe] if host == "linux"
                   else shlex.split(ARGS.windows_prefix) + [ARGS.windows_probe])
        for _ in range(STARTS):
            self.process = subprocess.Popen(command, cwd=str(folder), stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, text=True, bufsize=1)
            # A command it does not know: any answer shows that it runs.
            self.process.stdin.write("hello\n")
            self.process.stdin.flush()
            if self.process.stdout.readline():
                return
            self.process.wait()
            self.process.stdin.close()
            self.process.stdout.close()
        raise AssertionError("the %s probe did not start" % host)

    def ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise AssertionError("the %s probe ended at %r" % (self.host, line))
        return answer.split()

    def open(self, name, mode):
        code, slot = self.ask("open %s %d" % (name, mode))
        return int(code), int(slot)

    def create(self, name):
        code, slot = self.ask("create %s" % name)
        return int(code), int(slot)

    def close(self, slot):
        self.assert_ok(self.ask("close %d" % slot))

    def region(self, command, slot, offset, length):
        return int(self.ask("%s %d %d %d" % (command, slot, offset, length))[0])

    def retry(self, what, name, mode):
        ok, busy = self.ask("retry %s %s %d" % (what, name, mode))
        return ok == "1", int(busy)

    @staticmethod
    def assert_ok(answer):
        if answer != ["0"]:
            raise AssertionError("probe answered %r" % answer)

    def end(self):
        try:
            self.process.stdin.write("quit\n")
            self.process.stdin.close()
            self.process.wait(timeout=60)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()
            self.process.stdout.close()


def hosts():
    return ["linux", "windows"] if ARGS.windows_probe else ["linux"]


def pairings():
    """(holder's host, asker's host): across the hosts first, then each host alone."""
    both = hosts()
    across = [(a, b) for a in both for b in both if a != b]
    return across + [(h, h) for h in both]


def held_claim_bytes(path):
    """The reserved bytes of path that some open holds a lock on, as Linux sees them."""
    fd = os.open(str(path), os.O_RDONLY)
    try:
        held = []
        for byte in CLAIM_BYTES:
            query = struct.pack("hhxxxxqqixxxx", fcntl.F_WRLCK, os.SEEK_SET, byte, 1, 0)
            if struct.unpack("hhxxxxqqixxxx", fcntl.fcntl(fd, F_OFD_GETLK, query))[0] \
                    != fcntl.F_UNLCK:
                held.append(byte - SHARING_BASE)
        return held
    finally:
        os.close(fd)


class MixedHosts(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="korvel-hosts-"))
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.data = self.folder / "KORVEL.DAT"
        self.data.write_bytes(b"held by another node")
        self.nodes = {}

    def node(self, host, which=0):
        key = (host, which)
        if key not in self.nodes:
            self.nodes[key] = Probe(host, self.folder)
            self.addCleanup(self.nodes[key].end)
        return self.nodes[key]

    @contextlib.contextmanager
    def holding(self, node, mode):
        """KORVEL.DAT, with its old content, held by node with mode."""
        self.data.write_bytes(b"held by another node")
        code, slot = node.open("KORVEL.DAT", mode)
        self.assertEqual(0, code, "%s holding %d" % (node.host, mode))
        try:
            yield
        finally:
            node.close(slot)

    def pair(self, holder_host, asker_host):
        return self.node(holder_host, 0), self.node(asker_host, 1)

    def test_every_pair_of_opens_follows_the_dos_rules(self):
        for holder_host, asker_host in pairings():
            holder, asker = self.pair(holder_host, asker_host)
            wrong = []
            for held in MODES:
                code, slot = holder.open("KORVEL.DAT", held)
                self.assertEqual(0, code, "%s holding %d" % (holder_host, held))
                for asked in MODES:
                    expected = 0 if dos_agrees(held, asked) else ACCESS_DENIED
                    got, other = asker.open("KORVEL.DAT", asked)
                    if got == 0:
                        asker.close(other)
                    if got != expected:
                        wrong.append("held %d, asked %d: %d (not %d)" % (held, asked, got,
                                                                        expected))
                holder.close(slot)
            with self.subTest(holder=holder_host, asker=asker_host):
                self.assertEqual([], wrong)

    def test_a_windows_open_holds_the_bytes_a_linux_open_holds(self):
        if "windows" not in hosts():
            self.skipTest("no Windows probe")
        for mode in MODES:
            seen = {}
            for host in hosts():
                node = self.node(host)
                code, slot = node.open("KORVEL.DAT", mode)
                self.assertEqual(0, code)
                seen[host] = held_claim_bytes(self.data)
                node.close(slot)
                self.assertEqual([], held_claim_bytes(self.data), "%s kept claims" % host)
            self.assertEqual(seen["linux"], seen["windows"], "mode %d" % mode)
        # A create claims as a compatibility open does: every byte.
        for host in hosts():
            code, slot = self.node(host).create("KORVEL.DAT")
            self.assertEqual(0, code)
            self.assertEqual([0, 1, 2, 3], held_claim_bytes(self.data), host)
            self.node(host).close(slot)

    def test_a_create_against_an_open_on_the_other_host_cuts_nothing(self):
        for holder_host, asker_host in pairings():
            holder, asker = self.pair(holder_host, asker_host)
            for held in MODES:
                with self.subTest(holder=holder_host, asker=asker_host, held=held), \
                        self.holding(holder, held):
                    self.assertEqual(ACCESS_DENIED, asker.create("KORVEL.DAT")[0])
                    self.assertEqual(b"held by another node", self.data.read_bytes())
            # Once the holder has gone the create cuts the file, and while it holds the file
            # the other host's opens are refused.
            code, created = asker.create("KORVEL.DAT")
            self.assertEqual(0, code)
            self.assertEqual(b"", self.data.read_bytes())
            for mode in MODES:
                self.assertEqual(ACCESS_DENIED, holder.open("KORVEL.DAT", mode)[0], mode)
            self.assertEqual(ACCESS_DENIED, holder.create("KORVEL.DAT")[0])
            asker.close(created)

    def test_readers_of_both_hosts_share_a_region_that_a_writer_waits_for(self):
        record = 52
        span = 128 - 1 + record  # records 128 to 255 under one lock: bytes 128 to 306
        for first_host, second_host in pairings():
            with self.subTest(first=first_host, second=second_host):
                first, second = self.pair(first_host, second_host)
                slots = {}
                for node in (first, second):
                    for use in ("read", "write"):
                        code, slots[node, use] = node.open("KORVEL.DAT", 66)
                        self.assertEqual(0, code)
                read = lambda node, *region: node.region("slock", slots[node, "read"], *region)
                write = lambda node, *region: node.region("lock", slots[node, "write"], *region)
                let_go = lambda node, use, *region: node.region("unlock", slots[node, use],
                                                                *region)
                self.assertEqual(0, read(first, 5, record), "record 5 read")
                self.assertEqual(0, read(second, 20, record), "record 20 read beside it")
                for writer in (first, second):
                    self.assertEqual(33, write(writer, 30, record), writer.host)
                let_go(first, "read", 5, record)
                self.assertEqual(33, write(first, 30, record), "one reader left")
                let_go(second, "read", 20, record)
                self.assertEqual(0, write(first, 30, record), "all readers gone")
                self.assertEqual(33, read(second, 40, record), "a reader meets the writer")
                let_go(first, "write", 30, record)

                self.assertEqual(0, read(first, 128, span))
                self.assertEqual(0, read(second, 200, record), "a reader inside the span")
                let_go(second, "read", 200, record)
                self.assertEqual(33, write(second, 306, record), "the span's last byte")
                self.assertEqual(0, write(second, 307, record), "past the span")
                let_go(second, "write", 307, record)
                let_go(first, "read", 128, span)
                for (node, _use), slot in slots.items():
                    node.close(slot)

    def test_a_file_held_throughout_on_the_other_host_costs_all_attempts(self):
        # (what the program does, its mode, the mode the other node holds the file with)
        cases = [("open", 66, 16), ("open", 65, 32), ("text", 64, 16), ("text", 64, 48),
                 ("create", 65, 32), ("create", 65, 64), ("text-create", 17, 32),
                 ("text-create", 17, 64)]
        for holder_host, asker_host in pairings():
            holder, asker = self.pair(holder_host, asker_host)
            for what, mode, held in cases:
                with self.subTest(holder=holder_host, asker=asker_host, what=what, held=held):
                    with self.holding(holder, held):
                        self.assertEqual((False, ATTEMPTS),
                                         asker.retry(what, "KORVEL.DAT", mode))
                        self.assertEqual(b"held by another node", self.data.read_bytes())
                    self.assertEqual((True, 0), asker.retry(what, "KORVEL.DAT", mode))

    def test_what_is_no_file_is_not_found_at_the_first_attempt(self):
        def directory(path):
            path.mkdir()

        def device(path):
            path.symlink_to("/dev/null")
        # A FIFO with no one at its other end: an open or a read that waited would never end.
        makers = {"directory": directory, "fifo": os.mkfifo, "device": device}
        for kind, make in makers.items():
            make(self.folder / ("NOFILE.%s" % kind[:3].upper()))
        for host in hosts():
            node = self.node(host)
            for kind in makers:
                with self.subTest(host=host, kind=kind):
                    name = "NOFILE.%s" % kind[:3].upper()
                    for mode in (64, 66, 65):
                        self.assertEqual(NOT_FOUND, node.open(name, mode)[0], mode)
                    self.assertEqual(NOT_FOUND, node.create(name)[0])
                    # As the program opens the caller log and the menus, NODE.DAT and
                    # KORVEL.DAT, creates KORVEL.DAT, and creates a bulletin.
                    for what, mode in (("text", 64), ("open", 66), ("create", 65),
                                       ("text-create", 17)):
                        self.assertEqual((False, 0), node.retry(what, name, mode), what)


# ----- both builds of korvel against a node of the other host --------------------------------

NODE1 = ("BBS", "NODE1")
# The file a node of the other host holds throughout, the mode it holds it with, the line the
# screen shows.
HELD_FILES = [
    (NODE1 + ("NODE.DAT",), 16, "ERROR Opening NODE.DAT!"),
    (("BBS", "MWORK", "CALLERS.LOG"), 16, "Error opening file: ..\\BBS\\MWORK\\CALLERS.LOG!"),
    (NODE1 + ("NWORK", "DOORS.MNU"), 16, "ERROR Opening DOORS.MNU!"),
    (("KORVEL", "KORVEL.DAT"), 16, "ERROR: Unable to open Door Data File"),
    (("BBS", "DISPLAY", "DOORS.BBS"), 32, "ERROR: Unable to create ASCII Bulletin!"),
    (("BBS", "DISPLAY", "DOORS.ANS"), 32, "ERROR: Unable to create ANSI Bulletin!"),
]


@contextlib.contextmanager
def korvel_build(host):
    """e2e's runs use this host's build of korvel."""
    saved = e2e.KORVEL, e2e.KORVEL_PREFIX
    if host == "linux":
        e2e.KORVEL, e2e.KORVEL_PREFIX = Path(ARGS.linux_korvel), []
    else:
        e2e.KORVEL = Path(ARGS.windows_korvel)
        e2e.KORVEL_PREFIX = shlex.split(ARGS.windows_prefix)
    try:
        yield
    finally:
        e2e.KORVEL, e2e.KORVEL_PREFIX = saved


class BusyAcrossHosts(unittest.TestCase):
    def setUp(self):
        if not (ARGS.windows_probe and ARGS.linux_korvel and ARGS.windows_korvel):
            self.skipTest("needs both hosts' probes and builds of korvel")

    def run_against(self, host, path, mode):
        """A run of `host`'s korvel on a fresh board while a node of the other host holds
        path with mode: its exit code, its screen, and whether the held file was unchanged."""
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        held = root.joinpath(*path)
        if not held.exists():
            held.write_bytes(b"an old bulletin")
        before = held.read_bytes()
        other = Probe("windows" if host == "linux" else "linux", held.parent)
        try:
            code, _ = other.open(held.name, mode)
            self.assertEqual(0, code)
            with korvel_build(host):
                # A run always draws its banner first; one that shows nothing never ran.
                for _ in range(STARTS):
                    run = e2e.run_korvel(root / "KORVEL", "KORVEL.1", timeout=120)
                    if run.screen:
                        break
        finally:
            other.end()
        return run, held.read_bytes() == before

    def test_a_file_held_throughout_gives_the_same_screen_on_both_hosts(self):
        for path, mode, line in HELD_FILES:
            with self.subTest(file=path[-1]):
                runs = {}
                for host in ("linux", "windows"):
                    run, unchanged = self.run_against(host, path, mode)
                    self.assertIn(line, run.lines(), "%s: %r" % (host, run))
                    self.assertTrue(unchanged, "%s changed the held %s" % (host, path[-1]))
                    runs[host] = run
                self.assertEqual(runs["linux"].returncode, runs["windows"].returncode)
                # The transcripts: the countdown's line is written once, at 60, on both. The
                # lines about the wait name the file as each host does, and the holder where
                # the host tells it: they are compared by what they say.
                self.assertEqual(*[[WAIT_NOTE.sub(r"\1", line) for line in runs[h].lines()]
                                   for h in ("linux", "windows")])


# "Waiting for PATH: reason[, by process N "name"]" and "Waited N.N seconds for PATH" (or
# "Gave up waiting for PATH after N.N seconds"), kept to their first words.
WAIT_NOTE = re.compile(r"^(Waiting for|Waited|Gave up waiting for) .*$")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--linux-probe", required=True)
    parser.add_argument("--windows-probe")
    parser.add_argument("--windows-prefix", default="wine")
    parser.add_argument("--linux-korvel")
    parser.add_argument("--windows-korvel")
    ARGS, rest = parser.parse_known_args()
    for name in ("linux_probe", "windows_probe", "linux_korvel", "windows_korvel"):
        if getattr(ARGS, name):
            setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
