#!/usr/bin/env python3
"""Bad files, full disks and read-only places: one run of korvel for each, on a fresh one-node
board. Every case must end with a clear message or a sound result: never a crash (a signal),
never a hang, never a damaged file (KORVEL.DAT keeps every record it had, whole, changed only by
counted uses and purges; a bulletin of a complete run is whole). Prints the outcome of each
case (exit code and message) as a table.

Cases that wait a minute of one-second retries run under faketime at a hundred times the
clock's speed. Read-only places and full disks need mounts: as root the script runs in a mount
namespace of its own and uses read-only bind mounts and small tmpfs mounts; without root it
uses permission bits where they work and skips the rest, saying why.

    faults.py --korvel build/korvel [--only NAME] [--keep]
"""
import argparse
import datetime
import fcntl
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import bulletin_check  # noqa: E402
import korvel_board as kb  # noqa: E402
import korvel_e2e as e2e  # noqa: E402

MAIN, NODE = r"..\BBS", r"..\NODE"
WHOLE_FILE = 999_999_999


class Skip(Exception):
    pass


class Board:
    """A one-node board: WORK/ (current directory, KORVEL.CFG, KORVEL.DAT), BBS/, NODE/."""

    def __init__(self, root):
        self.root = root
        self.work = os.path.join(root, "WORK")
        os.makedirs(self.work)
        self.main = kb.host_path(self.work, MAIN)
        self.node = kb.host_path(self.work, NODE)
        kb.write_main_dir(self.main)
        kb.write_node_dir(self.node, 0)
        self.config = os.path.join(self.work, "KORVEL.CFG")
        self.write_config()
        self.data = os.path.join(self.work, "KORVEL.DAT")
        yesterday = kb.today() - datetime.timedelta(days=1)
        with open(self.data, "wb") as f:
            f.write(kb.door_record("CHESS", 4, yesterday, 100) +
                    kb.door_record("SOLAR REALMS", 2, yesterday, 40) +
                    kb.door_record("TRADE WARS 2002", 9, yesterday, 300))
        self.log = os.path.join(self.main, "MWORK", "CALLERS.LOG")
        self.display = os.path.join(self.main, "DISPLAY")
        self.add_call([("CHESS", 12), ("NOT IN ANY MENU", 5), (NODE + r"\MAIN7.BAT", 3)])
        self.wrap = []
        self.args = ["KORVEL.CFG"]  # the command line after the program's name
        self.as_user = None

    def write_config(self, old_days=255, purge_days=255):
        kb.write_text(self.config, kb.config_lines("Fault Board", MAIN, NODE, "DOORS",
                                                   old_days, purge_days))

    def add_call(self, runs, append=True):
        kb.write_text(self.log, kb.call_rows(1, "FAULT CALLER", 600, runs), append=append)

    def fast_clock(self):
        """A minute of one-second retries passes in under a second."""
        if not shutil.which("faketime"):
            raise Skip("needs faketime (Debian package faketime) to run a minute of retries")
        self.wrap = e2e.faked_clock("@%s 10:00:00 x100" % kb.today().isoformat())


def run(board, korvel, timeout=60):
    wrap = list(board.wrap)
    if board.wrap:
        # An ASan build wants its runtime first in the process; faketime's preload is.
        wrap = ["env", "ASAN_OPTIONS=%s:verify_asan_link_order=0" %
                os.environ.get("ASAN_OPTIONS", "")] + wrap
    if board.as_user is not None:
        wrap = ["setpriv", "--reuid=%d" % board.as_user, "--regid=%d" % board.as_user,
                "--clear-groups"] + wrap
    started = time.monotonic()
    return kb.finish_korvel(kb.start_korvel(korvel, board.args, board.work, wrap), started,
                            timeout)


# ---- what a run may do to KORVEL.DAT and the bulletins

def data_sound(before, after_path, extra_uses):
    """KORVEL.DAT after a run: every earlier record at its place, whole, untouched, updated by
    the counted uses or renamed "<deleted>"; new records only for counted doors. A trailing
    fragment may stay or be covered by a whole new record. Returns a problem or None."""
    after, _ = kb.read_records(after_path)
    old, _ = before
    if len(after) < len(old):
        return "KORVEL.DAT lost records (%d before, %d after)" % (len(old), len(after))
    for i, (was, now) in enumerate(zip(old, after)):
        if now["raw"] == was["raw"]:
            continue
        if now["name"] == "<deleted>" and now["raw"][10:] == was["raw"][10:]:
            continue
        if (now["name"] == was["name"] and now["uses"] > was["uses"] and
                now["name"] in extra_uses and now["raw"][:38] == was["raw"][:38]):
            continue
        if was["name"] == "<deleted>" and now["name"] in extra_uses:
            continue
        return "record %d changed: %r -> %r" % (i, was["raw"], now["raw"])
    for r in after[len(old):]:
        if r["name"] not in extra_uses:
            return "new record %r for a door that does not count" % r["name"]
    return None


def bulletins_whole(board, loose_rows=False):
    base = os.path.join(board.display, "DOORS")
    try:
        with open(base + ".BBS", "rb") as f:
            ascii_raw = f.read()
        with open(base + ".ANS", "rb") as f:
            ansi_raw = f.read()
        bulletin_check.parse_ascii(ascii_raw, "Fault Board", loose_rows)
        bulletin_check.check_ansi_matches(ansi_raw, ascii_raw)
    except (OSError, bulletin_check.BulletinError) as e:
        return "bulletin not whole: %s" % e
    return None


# ---- mounts and other processes

MOUNTED = []


def mount(*args):
    if os.geteuid() != 0:
        raise Skip("needs root for mounts")
    done = subprocess.run(["mount"] + list(args), capture_output=True, text=True)
    if done.returncode != 0:
        raise Skip("mount not permitted here: %s" % done.stderr.strip())
    MOUNTED.append(args[-1])


def unmount_all():
    while MOUNTED:
        subprocess.run(["umount", MOUNTED.pop()], capture_output=True)


def fill_up(path, chunk):
    """Writes zeros to a new file until the disk is full."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        while os.write(fd, b"\0" * chunk) == chunk:
            pass
    except OSError:
        pass
    finally:
        os.close(fd)


def make_read_only(path):
    """Makes a file or directory read-only even for root: a read-only bind mount of itself.
    Without root the permission bits do it."""
    if os.geteuid() != 0:
        os.chmod(path, 0o555 if os.path.isdir(path) else 0o444)
        return
    mount("--bind", path, path)
    mount("-o", "remount,bind,ro", path)


def small_disk(path):
    """Puts an empty 64 KiB tmpfs at `path`; fill_up then leaves no room on it."""
    mount("-t", "tmpfs", "-o", "size=64k", "tmpfs", path)


class LockHolder:
    """Another process that holds the whole-file lock on a file for `seconds`, then lets go."""

    def __init__(self, path, seconds):
        r, w = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            os.close(r)
            fd = os.open(path, os.O_RDWR)
            lock = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, WHOLE_FILE, 0)
            fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)
            os.write(w, b"!")
            time.sleep(seconds)
            os._exit(0)
        os.close(w)
        os.read(r, 1)
        os.close(r)

    def wait(self):
        os.waitpid(self.pid, 0)


def random_bytes(seed, n, avoid=b""):
    rng = random.Random(seed)
    return bytes(b for b in (rng.randrange(256) for _ in range(n * 2)) if b not in avoid)[:n]


# ---- the cases: each prepares the board, and says which outcomes are sound

def case_config_missing(b):
    b.args = ["NO-SUCH.CFG"]
    return {(1, "usage screen")}


def case_config_directory(b):
    os.makedirs(os.path.join(b.work, "CONFDIR"))
    b.args = ["CONFDIR"]
    return {(1, "usage screen")}


def case_config_unreadable(b):
    os.chmod(b.config, 0)
    if os.geteuid() == 0:
        if not shutil.which("setpriv"):
            raise Skip("root reads any file; needs setpriv to run as another user")
        for top, dirs, files in os.walk(b.root):
            os.chmod(top, 0o777)
        os.chmod(b.root, 0o755)
        b.as_user = 65534
    return {(5, "Runtime error 5")}


def case_config_vanishes(b):
    # The configuration goes while the run waits for the caller log. All eight lines were read
    # in one open at the start, so its own old and purge days (255 and 255) still apply: the
    # defaults (old after 7 days, purged after 15) would have shown one record old and purged
    # the other.
    with open(b.data, "ab") as f:
        f.write(kb.door_record("TEN DAYS OLD", 1, kb.today() - datetime.timedelta(days=10), 5))
        f.write(kb.door_record("TWENTY DAYS", 1, kb.today() - datetime.timedelta(days=20), 5))
    b.hold_log = True
    return {(0, "complete run")}


def case_config_empty(b):
    with open(b.config, "wb"):
        pass
    return {(1, "Main BBS Path is incorrect")}


def case_config_wrong_node_path(b):
    kb.write_text(b.config, kb.config_lines("Fault Board", MAIN, r"..\NOWHERE", "DOORS"))
    return {(1, "Node Path is incorrect")}


def case_data_read_only(b):
    make_read_only(b.data)
    b.fast_clock()
    return {(1, "ERROR: Unable to open Door Data File")}


def case_display_read_only(b):
    make_read_only(b.display)
    b.fast_clock()
    return {(1, "ERROR: Unable to create ASCII Bulletin!")}


def case_display_disk_full(b):
    small_disk(b.display)
    fill_up(os.path.join(b.display, "FILLER.BIN"), 4096)
    os.truncate(os.path.join(b.display, "FILLER.BIN"), 60 * 1024 - 1024)  # 1 KiB left
    b.disk_full = True
    return {(1, "ERROR: Unable to write ASCII Bulletin!"),
            (1, "ERROR: Unable to write ANSI Bulletin!")}


def case_data_disk_full(b):
    # KORVEL.DAT of 78 records ends 40 bytes short of a 4 KiB page, and no page is left: the
    # new door's record does not fit.
    records = open(b.data, "rb").read()
    small_disk(b.work)
    b.write_config()
    with open(b.data, "wb") as f:
        f.write(records + b"".join(kb.door_record("FILLER %02d" % i, 1, kb.today(), 1)
                                   for i in range(75)))
    fill_up(os.path.join(b.work, "FILLER.BIN"), 512)
    b.add_call([("SOLAR REALMS", 10), ("LEGEND OF THE RED DRAGON", 20)])
    b.disk_full = True
    # The node's record of the call, replaced after the first use, needs a block of its own
    # too: its write may be the one that finds the disk full.
    return {(1, "ERROR: Unable to write to Door Data File"),
            (1, "ERROR: Unable to write Node Call Record")}


def case_data_length_byte(b):
    data = bytearray(open(b.data, "rb").read())
    data[52] = 200  # SOLAR REALMS's length byte
    open(b.data, "wb").write(bytes(data))
    return {(0, "complete run")}


def case_data_random_bytes(b):
    # Any bytes but CR LF pairs in names, which would split a bulletin row in two.
    open(b.data, "wb").write(random_bytes(7, 52 * 20, avoid=b"\r"))
    b.loose_rows = True  # years and counts of any size move the columns
    return {(0, "complete run")}


def case_data_half_record_tail(b):
    tail = kb.door_record("HALF", 1, kb.today(), 1)[:26]
    data = open(b.data, "rb").read() + kb.door_record("ZORK I", 1, kb.today(), 9) * 2
    open(b.data, "wb").write(data + tail)
    b.expect_records = 6  # 5 records, then the new door over the fragment
    return {(0, "complete run")}


def case_data_empty(b):
    open(b.data, "wb").close()
    return {(0, "complete run")}


def case_node_dat_10_bytes(b):
    open(os.path.join(b.node, "NODE.DAT"), "wb").write(b"Zelkor nod")
    return {(0, "complete run"), (1, "ERROR Reading NODE.DAT!")}


def case_node_dat_missing(b):
    os.unlink(os.path.join(b.node, "NODE.DAT"))
    return {(1, "ERROR Opening NODE.DAT!")}


def case_log_random_bytes(b):
    open(b.log, "wb").write(random_bytes(11, 64 * 1024))
    return {(0, "complete run")}


def case_log_without_cr(b):
    rows = []
    for i in range(2000):
        rows += kb.call_rows(1, "CALLER %d" % i, 600, [("CHESS", 5)])
    open(b.log, "wb").write(b"".join(r.encode("cp437") + b"\n" for r in rows))
    return {(0, "complete run")}


def case_log_nul_bytes(b):
    rows = kb.call_rows(1, "NUL\0CALLER", 600, [("CHESS", 12), ("CH\0ESS", 5)])
    rows[2] = rows[2].replace("baud", "b\0\0d")
    open(b.log, "wb").write(b"".join(r.encode("cp437") + b"\r\n" for r in rows))
    b.expect_uses = {"CHESS": 1}
    return {(0, "complete run")}


def case_log_10000_calls(b):
    with open(b.log, "wb") as f:
        for i in range(10000):
            rows = kb.call_rows(1 + i % 4, "CALLER %d" % i, i % 1440, [("CHESS", i % 50)])
            f.write(b"".join(r.encode("cp437") + b"\r\n" for r in rows))
    b.add_call([("TRADE WARS 2002", 30), ("SOLAR REALMS", 7), ("TRADE WARS 2002", 1)])
    b.expect_uses = {"TRADE WARS 2002": 2, "SOLAR REALMS": 1, "CHESS": 0}
    return {(0, "complete run")}


def case_log_missing(b):
    os.unlink(b.log)
    return {(0, "Error opening file: ..\\BBS\\MWORK\\CALLERS.LOG!")}


def case_log_empty(b):
    open(b.log, "wb").close()
    b.expect_uses = {"CHESS": 0}
    return {(0, "complete run")}


def case_menus_missing_fields(b):
    kb.write_text(os.path.join(b.node, "NWORK", "DOORS.MNU"),
                  ["header", "A", "B,", "C,CHESS", "E,CHESS,X", "F,,,", "", ",SOLAR REALMS",
                   "G,TRADE WARS 2002,TW.BAT,", "H,Daily News,NEWS.BAT,20 "])
    kb.write_text(os.path.join(b.node, "NWORK", "MESSAGE.MNU"), ["header", "3", "4,QWK"])
    open(os.path.join(b.node, "NWORK", "MAIN.MNU"), "wb").close()
    b.add_call([("CHESS", 5), ("SOLAR REALMS", 5), ("TRADE WARS 2002", 5), ("Daily News", 5),
                (NODE + r"\MESS3.BAT", 5), (NODE + r"\MESS4.BAT", 5), (NODE + r"\MAIN7.BAT", 5)],
               append=False)
    return {(0, "complete run")}


def case_menu_doors_missing(b):
    os.unlink(os.path.join(b.node, "NWORK", "DOORS.MNU"))
    return {(1, "ERROR Opening DOORS.MNU!")}


def case_menu_batch_file_missing(b):
    os.unlink(os.path.join(b.node, "NWORK", "MESSAGE.MNU"))
    b.add_call([(NODE + r"\MESS3.BAT", 5)])
    return {(1, "ERROR Opening MESSAGE.MNU!")}


CASES = [(name[len("case_"):], fn) for name, fn in globals().items() if name.startswith("case_")]


def run_case(name, prepare, korvel, keep):
    root = tempfile.mkdtemp(prefix="korvel-fault-%s-" % name)
    board = Board(root)
    try:
        try:
            expected = prepare(board)
        except Skip as s:
            return name, "skipped", str(s), None
        before = kb.read_records(board.data) if os.path.exists(board.data) else ([], 0)
        before_bytes = open(board.data, "rb").read() if os.path.exists(board.data) else None
        holder = None
        if getattr(board, "hold_log", False):
            holder = LockHolder(board.log, 2.5)
            proc_started = time.monotonic()
            proc = kb.start_korvel(korvel, board.args, board.work)
            time.sleep(1.2)
            os.unlink(board.config)
            result = kb.finish_korvel(proc, proc_started, 60)
            holder.wait()
        else:
            result = run(board, korvel)
        outcome = (result.code, result.message())
        problems = []
        if result.timed_out:
            problems.append("hang: still running after 60 s")
        elif result.code is not None and result.code < 0:
            problems.append("crash: killed by signal %d" % -result.code)
        elif outcome not in expected:
            problems.append("outcome %r, expected one of %r" % (outcome, sorted(expected)))
        if any(m in result.output for m in kb.SANITIZER_MARKERS):
            problems.append("sanitizer report: " + result.output[-1500:])
        if os.path.exists(board.data) and before_bytes is not None:
            counted = {"CHESS", "Daily News", "SOLAR REALMS", "TRADE WARS 2002",
                       "LEGEND OF THE RED DRAGON", "Offline Mail Door", ""}
            problem = data_sound(before, board.data, counted)
            if problem:
                problems.append(problem)
        elif before_bytes is not None:
            problems.append("KORVEL.DAT vanished")
        after, tail = (kb.read_records(board.data) if os.path.exists(board.data) else ([], 0))
        if hasattr(board, "expect_records") and (len(after), tail) != (board.expect_records, 0):
            problems.append("KORVEL.DAT has %d records and a %d-byte tail" % (len(after), tail))
        for door, n in getattr(board, "expect_uses", {}).items():
            was = {r["name"]: r["uses"] for r in before[0]}.get(door, 0)
            now = {r["name"]: r["uses"] for r in after}.get(door, 0)
            if now - was != n:
                problems.append("%s: %d new uses, expected %d" % (door, now - was, n))
        note = ""
        if result.code == 0 and outcome[1] == "complete run":
            whole = bulletins_whole(board, getattr(board, "loose_rows", False))
            if whole and getattr(board, "disk_full", False):
                note = "bulletin cut short by the full disk, no message"
            elif whole:
                problems.append(whole)
        if getattr(board, "disk_full", False) and name == "data_disk_full":
            now = {r["name"] for r in after}
            if "LEGEND OF THE RED DRAGON" not in now:
                note = (note + "; " if note else "") + "the new door's use is not recorded"
                if tail:
                    note += " (a %d-byte fragment is left at the end)" % tail
        if name == "config_vanishes":
            rows = bulletin_check.parse_ascii(open(os.path.join(board.display, "DOORS.BBS"),
                                                   "rb").read())["rows"]
            shown = {r["name"]: r["average"] for r in rows}
            if shown.get("TEN DAYS OLD") != "00:05" or shown.get("TWENTY DAYS") != "00:05":
                problems.append("the file's own old and purge days did not apply: %r" % shown)
        if name == "menus_missing_fields":
            was = {r["name"]: r["uses"] for r in before[0]}
            gained = sorted("%r" % r["name"] for r in after if r["uses"] > was.get(r["name"], 0))
            note = "counted: " + ", ".join(gained)
        if name == "node_dat_10_bytes" and result.code == 0:
            note = "bulletins in the main directory's DISPLAY (flag read as 0)"
        return name, "FAILED" if problems else "ok", outcome, "; ".join(problems) or note
    finally:
        unmount_all()
        if not keep:
            shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--korvel", required=True)
    parser.add_argument("--only", action="append")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.korvel = os.path.abspath(args.korvel)

    # As root, mounts go into a mount namespace of this script's own, which goes with it.
    if os.geteuid() == 0 and not args.in_namespace and shutil.which("unshare"):
        probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                               capture_output=True)
        if probe.returncode == 0:
            os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable,
                                  os.path.abspath(__file__), "--in-namespace"] + sys.argv[1:])

    results = []
    for name, prepare in CASES:
        if args.only and name not in args.only:
            continue
        results.append(run_case(name, prepare, args.korvel, args.keep))

    width = max(len(r[0]) for r in results)
    print("%-*s  %-7s  %-5s  %s" % (width, "case", "result", "exit", "message / note"))
    for name, verdict, outcome, note in results:
        if verdict == "skipped":
            print("%-*s  %-7s  %-5s  %s" % (width, name, verdict, "-", outcome))
            continue
        code, message = outcome
        print("%-*s  %-7s  %-5s  %s%s" % (width, name, verdict, code, message,
                                          " (%s)" % note if note else ""))
    failed = sum(r[1] == "FAILED" for r in results)
    passed = sum(r[1] == "ok" for r in results)
    skipped = sum(r[1] == "skipped" for r in results)
    print("faults: %d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
