"""Boards for korvel's stress and fault scripts: a node's board files, calls in its caller log,
its configuration file, KORVEL.DAT records, and one run of the program.

A board is laid out as the sysop would have it, with DOS names that the program maps onto the
host: MainBbsPath holds SYSDAT1.DAT, MWORK/CALLERS.LOG and DISPLAY/; NodePath holds SYSDAT2.DAT,
NODE.DAT, NWORK/ with DOORS.MNU and the menu files, and DISPLAY/.
"""
import datetime
import os
import struct
import subprocess
import tempfile
import time

SEPARATOR = "*" * 40
RECORD_SIZE = 52
SECURITY_LEVEL = 50

# Doors offered by DOORS.MNU: (menu name, level). The sysop's level is 50, so levels above it
# do not count. BBS CRASH is listed twice, the second time at a level that counts.
DOOR_MENU = [
    ("CHESS", 20), ("Chess", 50), ("TRADE WARS 2002", 20), ("LEGEND OF THE RED DRAGON", 10),
    ("SOLAR REALMS", 30), ("BBS CRASH", 99), ("BBS CRASH", 40), ("SYSOP SHELL", 255),
    ("ADULT CHAT", 60),
    # Two names that agree in their first 37 characters share one record.
    ("THE VERY LONG DOOR NAME OF THE ANCIENT ONE", 20),
    ("THE VERY LONG DOOR NAME OF THE ANCIENT TWO", 20),
]
# Menu files: key -> (description, level).
MENU_FILES = {
    "MESSAGE.MNU": {"3": ("Offline Mail Door", 20), "4": ("QWK Sysop Upload", 99)},
    "MAIN.MNU": {"7": ("Daily News", 10)},
}


def door_catalogue(node_path):
    """Every door text a call may run, with the record name it counts under (None: not
    counted). Batch doors name their menu file through their batch name."""
    doors = []
    levels = {}
    for name, level in DOOR_MENU:
        levels[name] = min(level, levels.get(name, level))
    for name, level in levels.items():
        doors.append((name, name[:37] if level <= SECURITY_LEVEL else None))
    doors.append(("NOT IN ANY MENU", None))
    doors.append(("chess", None))  # case matters
    for batch, menu, key in (("MESS3.BAT", "MESSAGE.MNU", "3"), ("MESS4.BAT", "MESSAGE.MNU", "4"),
                             ("MAIN7.BAT", "MAIN.MNU", "7")):
        description, level = MENU_FILES[menu][key]
        doors.append((node_path + "\\" + batch, description if level <= SECURITY_LEVEL else None))
    return doors


def host_path(root, dos_relative):
    return os.path.join(root, *dos_relative.split("\\"))


def write_text(path, rows, append=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "ab" if append else "wb") as f:
        f.write(b"".join(r.encode("cp437") + b"\r\n" for r in rows))


def node_record(display_flag):
    rec = bytearray(256)
    rec[0:16] = b"Zelkor node rec."
    rec[117:119] = struct.pack("<H", display_flag)
    return bytes(rec)


def write_node_dir(node_dir, display_flag):
    """SYSDAT2.DAT, NODE.DAT, the menus and DISPLAY/ of one node directory."""
    write_text(os.path.join(node_dir, "SYSDAT2.DAT"), ["Zelkor node system data"])
    with open(os.path.join(node_dir, "NODE.DAT"), "wb") as f:
        f.write(node_record(display_flag) + node_record(0))
    write_text(os.path.join(node_dir, "NWORK", "DOORS.MNU"),
               ["Zelkor external programs"] +
               ["%s,%s,%s.BAT,%d" % (chr(65 + i), name, name.split()[0][:8], level)
                for i, (name, level) in enumerate(DOOR_MENU)])
    for menu, keys in MENU_FILES.items():
        write_text(os.path.join(node_dir, "NWORK", menu),
                   [menu] + ["%s,%s,%d" % (k, d, lvl) for k, (d, lvl) in sorted(keys.items())])
    os.makedirs(os.path.join(node_dir, "DISPLAY"), exist_ok=True)


def write_main_dir(main_dir):
    write_text(os.path.join(main_dir, "SYSDAT1.DAT"), ["Zelkor main system data"])
    write_text(os.path.join(main_dir, "MWORK", "CALLERS.LOG"), [])
    os.makedirs(os.path.join(main_dir, "DISPLAY"), exist_ok=True)


def config_lines(board_name, main_path, node_path, bulletin, old_days=255, purge_days=255,
                 level=SECURITY_LEVEL):
    return [board_name, "stress node", main_path, node_path, bulletin, str(level),
            str(old_days), str(purge_days)]


def call_rows(node, caller, start_minute, runs):
    """One call: runs is a list of (door text, minutes spent). Every door line is followed by
    a line that ends with the time the caller came back."""
    def stamp(text, minute):
        return "%s at %02d:%02d." % (text, minute // 60 % 24, minute % 60)
    t = start_minute
    rows = [SEPARATOR, stamp("Node %d logon: %s" % (node, caller), t),
            stamp("Security level 20, 28800 baud", t)]
    for door, spent in runs:
        t += 1
        rows.append(stamp("Executed door: %s" % door, t))
        t += spent
        rows.append(stamp("Returned from door", t))
    rows.append(stamp("Logoff", t + 1))
    for row in rows:
        assert len(row) <= 80, row
    return rows


def counted_minutes(spent):
    """What a run of `spent` minutes adds: the minutes between the two times, at least 1."""
    return max(1, spent % 1440)


def door_record(name, uses, date, minutes, length=None):
    raw = name.encode("cp437")
    dow = (date.weekday() + 1) % 7
    return (bytes([len(raw[:37]) if length is None else length]) + raw[:37].ljust(37, b"\0") +
            struct.pack("<HHHHHi", uses, date.year, date.month, date.day, dow, minutes))


def read_fresh(f):
    """All of an open file, read past the pages that this host already holds of it: another
    machine may have written it since they were read."""
    os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)
    return f.read()


def wait_visible(path, seconds=10):
    """True once `path` exists (a file made through another mount may take a moment)."""
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def read_records(path):
    """KORVEL.DAT as a list of dicts (whole records only) and the length of its tail."""
    with open(path, "rb") as f:
        data = read_fresh(f)
    records = []
    for at in range(0, len(data) - len(data) % RECORD_SIZE, RECORD_SIZE):
        raw = data[at:at + RECORD_SIZE]
        n = min(raw[0], 37)
        uses, year, month, day, dow, minutes = struct.unpack("<HHHHHi", raw[38:52])
        records.append({"name": raw[1:1 + n].decode("cp437"), "uses": uses,
                        "date": (year, month, day), "minutes": minutes, "raw": raw})
    return records, len(data) % RECORD_SIZE


def today():
    return datetime.date.today()


class RunResult:
    def __init__(self, code, output, seconds, timed_out=False):
        self.code = code          # exit code, -N when killed by signal N, None on a timeout
        self.output = output      # what the program wrote, as text
        self.seconds = seconds
        self.timed_out = timed_out

    def message(self):
        """The line that tells what happened: an error screen's message, the caller log's
        own lines, a runtime error, or the closing line of a complete run."""
        lines = [l.strip() for l in self.output.splitlines() if l.strip()]
        for i, line in enumerate(lines):
            if line.startswith("Please check your command line"):
                return "usage screen"
            if line.startswith("The following"):
                # Off a terminal each text is a line of its own, in order: the message follows.
                return lines[i + 1] if i + 1 < len(lines) else ""
        for line in lines:
            if (line.startswith("Runtime error") or line.startswith("Error opening file") or
                    line.startswith("Read error")):
                return line
        for line in reversed(lines):
            if "Log Processing Complete" in line:
                return "complete run"
        return lines[-1] if lines else ""


# What a sanitizer build writes when it finds a fault (it may then end with exit code 1).
SANITIZER_MARKERS = ("Sanitizer", "runtime error:")
ERROR_MARKERS = ("Please check", "ERROR", "Runtime error", "Error opening file",
                 "Read error") + SANITIZER_MARKERS


def start_korvel(korvel, args, cwd, wrap=()):
    """Starts one run. Its standard input holds one byte, so an error screen's countdown ends
    at once instead of waiting a minute, and the run then ends as a failure."""
    stdin = tempfile.TemporaryFile()
    stdin.write(b"\n")
    stdin.seek(0)
    if isinstance(args, str):
        args = [args]
    proc = subprocess.Popen(list(wrap) + [korvel] + list(args), cwd=cwd, stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    stdin.close()
    return proc


def finish_korvel(proc, started, timeout):
    try:
        out, _ = proc.communicate(timeout=timeout)
        return RunResult(proc.returncode, out.decode("utf-8", "replace"),
                         time.monotonic() - started)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        return RunResult(None, out.decode("utf-8", "replace"), time.monotonic() - started, True)


def run_korvel(korvel, config, cwd, timeout=180, wrap=()):
    started = time.monotonic()
    return finish_korvel(start_korvel(korvel, config, cwd, wrap), started, timeout)
