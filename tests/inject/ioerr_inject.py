#!/usr/bin/env python3
"""I/O errors injected into korvel's runs: for each starting board, a clean run first counts the
calls of each kind that korvel makes on the board's files; then, for every kind and error and
every k up to that count, a run on a fresh copy of the board makes the k-th such call fail once
(the preloaded library inject.c). Each such run is judged:

- it ends (a run that takes more than a minute has hung), and no sanitizer reports a fault;
- exit code 0 only when the board is exactly what the clean run left (every file byte for byte),
  and never after a failed call that may have lost written data (a sync, the close of a file
  that was written);
- after a failed sync, a non-zero exit code with the screen of the file that was written;
- any other exit code with an error message on the screen, and KORVEL.DAT whole: every record as
  it was before the run or as the clean run left it (no use counted twice, no record torn), and
  a trailing piece of a record only where the board had one;
- a clean run afterwards, on what the faulted run left, succeeds.

Prints the number of runs and of sound runs for each kind and error, and every unsound run; the
exit status is 1 when any run was unsound.

    ioerr_inject.py --korvel build/korvel --inject build/tests/inject/libkorvel_inject.so
                    [--jobs N] [--only KIND] [--boards NAME...] [--keep]
                    [--root DIR] [--prefix WORDS]

--root puts the boards in DIR (a network file system's mount, say) and --prefix runs korvel
behind those words (`nsenter --net=/run/netns/NAME`, to run it on one of netfs.py's machines).
"""
import argparse
import concurrent.futures
import errno
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
MAKE_BOARD = REPO / "sample" / "make_board.py"
TODAY = "2026-12-22"
FAKETIME = "@2026-12-22 12:00:00 x60"
LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
RUN_TIMEOUT = 60
RECORD = 52

# (kind, errno) pairs; the kinds are those of inject.c.
CASES = [("read", errno.EIO), ("write", errno.EIO), ("write", errno.ENOSPC),
         ("lock", errno.EIO), ("lock", errno.ENOLCK), ("open", errno.EIO),
         ("close", errno.EIO), ("truncate", errno.EIO), ("sync", errno.EIO)]
KINDS = sorted({kind for kind, _ in CASES})

MESSAGE = re.compile(r"ERROR|Runtime error|Read error|Error opening")
# The screens of a write that failed, one for each file the run writes: KORVEL.DAT (a use, a
# purge) and the two bulletins.
WRITE_SCREEN = re.compile(r"ERROR: (Unable to write to Door Data File|Writing Door Data File|"
                          r"Unable to write (ASCII|ANSI) Bulletin!|"
                          r"Unable to write Node Call Record)")
# What a sanitizer build writes when it finds a fault (its exit code may look like an error
# screen's).
SANITIZER = re.compile(r"Sanitizer|runtime error:")


class Setup:
    korvel = None
    inject = None
    preload_first = []  # the sanitizer runtime of a sanitizer build
    prefix = []  # words in front of korvel


def sanitizer_runtime(program):
    """The libasan that a sanitizer build links, which must come first in LD_PRELOAD."""
    done = subprocess.run(["ldd", str(program)], stdout=subprocess.PIPE, text=True)
    for line in done.stdout.splitlines():
        words = line.split()
        if words and words[0].startswith("libasan") and len(words) >= 3:
            return [words[2]]
    return []


def run(root, at=0, kind="read", error=errno.EIO, counts=None, lost=None, kill=False):
    """Runs node 1 in root/KORVEL, its k-th call of `kind` on root's files failing with
    `error` (none when at is 0), or with `kill` killed in its place. Returns (exit code or
    None for a hang, screen text). The file `lost` is made when the failed call may have lost
    written data."""
    env = dict(os.environ)
    env["LD_PRELOAD"] = ":".join(Setup.preload_first + [str(Setup.inject), LIBFAKETIME])
    env["FAKETIME"] = FAKETIME
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                 "verify_asan_link_order=0"]))
    env["KORVEL_INJECT_ROOT"] = str(root)
    env["KORVEL_INJECT_KIND"] = kind
    env["KORVEL_INJECT_AT"] = str(at)
    env["KORVEL_INJECT_ERRNO"] = str(error)
    if counts is not None:
        env["KORVEL_INJECT_COUNTS"] = str(counts)
    if lost is not None:
        env["KORVEL_INJECT_LOST"] = str(lost)
    if kill:
        env["KORVEL_INJECT_KILL"] = "1"
    with tempfile.TemporaryFile() as key:
        key.write(b"x")  # ends an error screen's countdown at once
        key.seek(0)
        try:
            done = subprocess.run(Setup.prefix + [str(Setup.korvel), "KORVEL.1"],
                                  cwd=str(root / "KORVEL"),
                                  stdin=key, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  env=env, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return None, ""
    return done.returncode, done.stdout.decode("cp437")


def snapshot(root):
    return {str(p.relative_to(root)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(root.rglob("*")) if p.is_file()}


def read_data(root):
    path = root / "KORVEL" / "KORVEL.DAT"
    return path.read_bytes() if path.exists() else None


class Start:
    """A starting board: its files, KORVEL.DAT before and after a clean run, what the clean run
    leaves and the calls it makes."""

    def __init__(self, name, folder):
        self.name = name
        self.folder = folder
        self.before = read_data(folder)
        scratch = Path(tempfile.mkdtemp(prefix="korvel-ioerr-clean-", dir=folder.parent))
        try:
            board = scratch / "board"
            shutil.copytree(folder, board)
            code, screen = run(board, counts=scratch / "counts")
            if code != 0:
                raise SystemExit("the clean run of %s failed (%s):\n%s" % (name, code, screen))
            self.after = read_data(board)
            self.clean = snapshot(board)
            self.calls = {}
            for line in (scratch / "counts").read_text().splitlines():
                kind, count = line.split()
                self.calls[kind] = int(count)
            # Every file the run writes is synced before the run ends with 0.
            if self.calls.get("write", 0) and not self.calls.get("sync", 0):
                raise SystemExit("the clean run of %s wrote without a sync" % name)
        finally:
            shutil.rmtree(scratch, True)


def data_whole(start, data):
    """None when KORVEL.DAT is whole, otherwise what is wrong with it."""
    if data is None:
        return None if start.before is None else "KORVEL.DAT is gone"
    before = start.before or b""
    after = start.after or b""
    if len(data) % RECORD and data != before:
        return "KORVEL.DAT has a piece of a record (%d bytes)" % len(data)
    for at in range(0, len(data) - RECORD + 1, RECORD):
        block = data[at:at + RECORD]
        if block != before[at:at + RECORD] and block != after[at:at + RECORD]:
            return "record %d of KORVEL.DAT is neither as before nor as after a clean run" % (
                at // RECORD)
    return None


def judge(start, kind, error, at, scratch):
    """One faulted run and the clean run after it: (its exit code, None when sound, otherwise
    why not)."""
    board = scratch / ("%s-%s-%d-%d" % (start.name, kind, error, at))
    lost = scratch / ("%s-%s-%d-%d.lost" % (start.name, kind, error, at))
    shutil.copytree(start.folder, board)
    try:
        code, screen = run(board, at, kind, error, lost=lost)
        if code is None:
            return code, "hung"
        if code < 0:
            return code, "killed by signal %d" % -code
        if SANITIZER.search(screen):
            return code, "a sanitizer reported: %r" % screen[-600:]
        if code == 0 and lost.exists():
            # What was written may never reach the server: the bytes on this machine's mount
            # cannot show it, but no such run is a success.
            return code, "exit 0 after a %s that may have lost written data failed" % kind
        if code == 0:
            differs = sorted(name for name, digest in snapshot(board).items()
                             if start.clean.get(name) != digest)
            differs += sorted(set(start.clean) - set(snapshot(board)))
            if differs:
                return code, "exit 0, but %s differ from a clean run's" % ", ".join(differs)
        else:
            if not MESSAGE.search(screen):
                return code, "exit %d without an error message: %r" % (code, screen[-300:])
            if kind == "sync" and not WRITE_SCREEN.search(screen):
                return code, "exit %d after a failed sync without a write's screen: %r" % (
                    code, screen[-300:])
            broken = data_whole(start, read_data(board))
            if broken:
                return code, "exit %d: %s" % (code, broken)
        after, screen = run(board)
        if after != 0:
            return code, "the clean run afterwards gave %s: %r" % (after, screen[-300:])
        return code, None
    finally:
        shutil.rmtree(board, True)
        if lost.exists():
            lost.unlink()


BOARDS = ["sample", "next-call", "no-data"]


def make_starts(scratch, names):
    starts = []
    sample = scratch / "start-sample"
    subprocess.run([sys.executable, str(MAKE_BOARD), str(sample), "--today", TODAY], check=True)
    if "sample" in names:
        starts.append(Start("sample", sample))

    # The sample after one run, with the next caller's call appended.
    second = scratch / "start-next-call"
    shutil.copytree(sample, second)
    code, screen = run(second)
    if code != 0:
        raise SystemExit("the first run of the sample failed (%s):\n%s" % (code, screen))
    subprocess.run([sys.executable, str(MAKE_BOARD), str(second), "--next-call"], check=True)
    if "next-call" in names:
        starts.append(Start("next-call", second))

    # The sample without KORVEL.DAT: the run creates it.
    new = scratch / "start-no-data"
    shutil.copytree(sample, new)
    (new / "KORVEL" / "KORVEL.DAT").unlink()
    if "no-data" in names:
        starts.append(Start("no-data", new))
    return starts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvel", required=True, type=Path)
    parser.add_argument("--inject", required=True, type=Path)
    parser.add_argument("--jobs", type=int, default=max(2, min(8, os.cpu_count() or 2)))
    parser.add_argument("--only", choices=KINDS, help="inject only this kind")
    parser.add_argument("--boards", nargs="+", choices=BOARDS, default=BOARDS,
                        help="the starting boards (all three by default)")
    parser.add_argument("--keep", action="store_true", help="keep the starting boards")
    parser.add_argument("--root", type=Path, help="where the boards are made")
    parser.add_argument("--prefix", default="", help="words that run korvel (shell syntax)")
    args = parser.parse_args()
    if not os.path.exists(LIBFAKETIME):
        print("SKIP: libfaketime is missing (Debian package faketime)")
        return 0
    Setup.korvel = args.korvel.resolve()
    Setup.inject = args.inject.resolve()
    Setup.preload_first = sanitizer_runtime(Setup.korvel)
    Setup.prefix = shlex.split(args.prefix)

    # The real path: the library compares it with the names that korvel opens.
    scratch = Path(os.path.realpath(tempfile.mkdtemp(prefix="korvel-ioerr-", dir=args.root)))
    try:
        starts = make_starts(scratch, args.boards)
        jobs = []
        for start in starts:
            for kind, error in CASES:
                if args.only and kind != args.only:
                    continue
                for at in range(1, start.calls.get(kind, 0) + 1):
                    jobs.append((start, kind, error, at))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            verdicts = list(pool.map(lambda job: judge(*job, scratch), jobs))
    finally:
        if args.keep:
            print("starting boards kept in", scratch)
        else:
            shutil.rmtree(scratch, True)

    print("%-10s %-18s %6s %6s %6s" % ("board", "failure", "runs", "sound", "exit 0"))
    unsound = []
    for start in starts:
        for kind, error in CASES:
            mine = [(job, v) for job, v in zip(jobs, verdicts) if job[0] is start
                    and job[1] == kind and job[2] == error]
            if not mine:
                continue
            bad = [(job, why) for job, (_, why) in mine if why is not None]
            unsound += bad
            print("%-10s %-18s %6d %6d %6d" % (start.name, "%s %s" % (kind, errno.errorcode[error]),
                                               len(mine), len(mine) - len(bad),
                                               sum(1 for _, (code, _) in mine if code == 0)))
    print("%d runs, %d unsound" % (len(jobs), len(unsound)))
    for (start, kind, error, at), why in unsound:
        print("UNSOUND %s: %s call %d failing with %s: %s" % (start.name, kind, at,
                                                             errno.errorcode[error], why))
    return 1 if unsound else 0


if __name__ == "__main__":
    sys.exit(main())
