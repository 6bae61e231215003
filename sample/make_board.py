#!/usr/bin/env python3
"""Writes a sample two-node board for korvel into a folder, dated relative to today.

    make_board.py DIR [--today YYYY-MM-DD]            the whole board and its history
    make_board.py DIR --next-call [--today ...]       append one more call (the next caller)

Layout written under DIR:
    BBS/SYSDAT1.DAT, BBS/MWORK/CALLERS.LOG, BBS/DISPLAY/     the main board directory
    BBS/NODE1/, BBS/NODE2/                                   SYSDAT2.DAT, NODE.DAT, NWORK menus, DISPLAY/
    KORVEL/KORVEL.1, KORVEL/KORVEL.2, KORVEL/KORVEL.DAT       where the sysop runs korvel
Texts are CP437 with CR LF line ends, as the board writes them.
"""
import argparse
import datetime
import os
import struct

SEPARATOR = "*" * 40
MAIN = r"..\BBS"
NODES = {1: r"..\BBS\NODE1", 2: r"..\BBS\NODE2"}

DOORS_MNU = [
    "Zelkor external programs",
    "A,CHESS,CHESS.BAT,20",
    "B,TRADE WARS 2002,TW2002.BAT,20",
    "C,LEGEND OF THE RED DRAGON,LORD.BAT,10",
    "D,SOLAR REALMS,SRE.BAT,30",
    "E,BBS CRASH,CRASH.BAT,20",
    "S,SYSOP SHELL,SHELL.BAT,255",
]
MENUS = {
    "MESSAGE.MNU": ["Message menu", "R,Read messages,10", "E,Enter a message,10",
                    "3,Offline Mail Door,20"],
    "FILES.MNU": ["File menu", "L,List files,10", "5,File Finder,20"],
    "MAIN.MNU": ["Main menu", "G,Goodbye,0", "7,Daily News,10"],
}

CALLERS = ["SAM WILLIS", "ANNE DUPREE", "TOM OKAFOR", "LIN ZHAO", "MARIA ROSSI",
           "DAVE KOWALSKI", "JUNE PARKER", "OMAR HADID"]


def line(text, minutes):
    """A log line ends with the time and one more character."""
    return "%s at %02d:%02d." % (text, minutes // 60 % 24, minutes % 60)


def call(node, caller, start, doors):
    """One call: doors is a list of (door text, minutes in the door)."""
    t = start
    rows = [SEPARATOR, line("Node %d logon: %s" % (node, caller), t),
            line("Security level 20, 28800 baud", t)]
    for door, spent in doors:
        t += 2
        rows.append(line("Executed door: %s" % door, t))
        t += spent
        rows.append(line("Returned from door", t))
    t += 3
    rows.append(line("Read messages in area 1", t))
    rows.append(line("Logoff", t + 1))
    return rows


def week_of_calls():
    rows = []
    plan = [
        (1, [("CHESS", 25)]),
        (2, []),
        (1, [("TRADE WARS 2002", 41), ("CHESS", 12)]),
        (2, [(NODES[2] + r"\MESS3.BAT", 9)]),
        (1, [("SYSOP SHELL", 5)]),            # above the sysop's security level
        (2, [("SOLAR REALMS", 33)]),
        (1, []),
        (2, [("LEGEND OF THE RED DRAGON", 18), (NODES[2] + r"\FILE5.BAT", 4)]),
        (1, [("CHESS", 0)]),                  # in and out within the minute
        (2, [("BBS CRASH", 22)]),
        (1, [(NODES[1] + r"\MAIN7.BAT", 3), ("TRADE WARS 2002", 55)]),
    ]
    for i, (node, doors) in enumerate(plan):
        rows += call(node, CALLERS[i % len(CALLERS)], 8 * 60 + i * 97 % 900, doors)
    return rows


def next_call():
    return call(2, "NEW CALLER", 23 * 60 + 40, [("CHESS", 14), (NODES[2] + r"\MESS3.BAT", 6),
                                                ("LEGEND OF THE RED DRAGON", 31)])


def write_text(path, lines, append=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "ab" if append else "wb") as f:
        for text in lines:
            f.write(text.encode("cp437") + b"\r\n")


def door_record(name, uses, date, minutes):
    raw = name.encode("cp437")[:37]
    dow = (date.weekday() + 1) % 7  # 0 = Sunday
    return (bytes([len(raw)]) + raw.ljust(37, b"\0") +
            struct.pack("<HHHHHi", uses, date.year, date.month, date.day, dow, minutes))


def history(today):
    """Door records of earlier calls: some recent, some old, one past purging."""
    ago = lambda days: today - datetime.timedelta(days=days)
    return b"".join([
        door_record("CHESS", 41, ago(1), 1017),
        door_record("TRADE WARS 2002", 88, ago(0), 4410),
        door_record("Offline Mail Door", 12, ago(3), 95),
        door_record("<deleted>", 3, ago(40), 60),
        door_record("SOLAR REALMS", 7, ago(9), 212),         # old: shows **OLD**
        door_record("ZORK I", 2, ago(20), 75),               # past purging
        door_record("LEGEND OF THE RED DRAGON", 160, ago(2), 3051),
    ])


def node_record(display_flag):
    rec = bytearray(256)
    rec[0:16] = b"Zelkor node rec."
    rec[117:119] = struct.pack("<H", display_flag)
    return bytes(rec)


def config(node):
    return ["The Sample Zelkor Board", "Node %d" % node, MAIN, NODES[node], "DOORS",
            "50", "7", "15"]


def make_board(root, today):
    bbs = os.path.join(root, "BBS")
    write_text(os.path.join(bbs, "SYSDAT1.DAT"), ["Zelkor main system data"])
    write_text(os.path.join(bbs, "MWORK", "CALLERS.LOG"), week_of_calls())
    os.makedirs(os.path.join(bbs, "DISPLAY"), exist_ok=True)
    for node in NODES:
        ndir = os.path.join(bbs, "NODE%d" % node)
        write_text(os.path.join(ndir, "SYSDAT2.DAT"), ["Zelkor node %d system data" % node])
        # Node 1 shows the board's main display directory, node 2 its own.
        with open(os.path.join(ndir, "NODE.DAT"), "wb") as f:
            f.write(node_record(0 if node == 1 else 1) + node_record(0))
        write_text(os.path.join(ndir, "NWORK", "DOORS.MNU"), DOORS_MNU)
        for name, lines in MENUS.items():
            write_text(os.path.join(ndir, "NWORK", name), lines)
        os.makedirs(os.path.join(ndir, "DISPLAY"), exist_ok=True)
    work = os.path.join(root, "KORVEL")
    for node in NODES:
        write_text(os.path.join(work, "KORVEL.%d" % node), config(node))
    with open(os.path.join(work, "KORVEL.DAT"), "wb") as f:
        f.write(history(today))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dir")
    parser.add_argument("--today", type=datetime.date.fromisoformat, default=datetime.date.today())
    parser.add_argument("--next-call", action="store_true", help="append the next caller's call")
    args = parser.parse_args()
    if args.next_call:
        write_text(os.path.join(args.dir, "BBS", "MWORK", "CALLERS.LOG"), next_call(), append=True)
    else:
        make_board(args.dir, args.today)


if __name__ == "__main__":
    main()
