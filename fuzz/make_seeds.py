#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora under fuzz/corpus/<target>/ (small, meaningful files).

    fuzz/make_seeds.py            rewrites every seed; the files are kept in the repository
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEP = "*" * 40


def record(name, uses=1, date=(1995, 7, 3, 1), minutes=10, length=None):
    raw = name.encode("cp437")
    return (bytes([len(raw) if length is None else length]) + raw[:37].ljust(37, b"\0") +
            struct.pack("<HHHHHi", uses, *date, minutes))


def lines(*rows):
    return b"".join(r.encode("cp437") + b"\r\n" for r in rows)


def call(doors, node=1):
    rows = [SEP, "Node %d logon: SAM WILLIS at 10:00." % node, "Security level 20 at 10:00."]
    t = 10 * 60
    for name, spent in doors:
        rows.append("Executed door: %s at %02d:%02d." % (name, t // 60 % 24, t % 60))
        t += spent
        rows.append("Returned from door at %02d:%02d." % (t // 60 % 24, t % 60))
    rows.append("Logoff at %02d:%02d." % (t // 60 % 24, t % 60))
    return rows


SEEDS = {
    "str_to_int": {
        "decimal": b"12", "leading_space": b" 12", "plus": b"+7", "zeros": b"007",
        "hex": b"$1F", "neg_hex": b"-$10", "trailing_space": b"12 ", "exponent": b"1e3",
        "minus_alone": b"-", "too_big": b"2147483648", "hex_all_ones": b"$FFFFFFFF",
        "lowest": b"-2147483648", "empty": b"", "dollar_alone": b"$", "level_70000": b"70000",
    },
    "door_record": {
        "chess": record("CHESS", 41, (1995, 7, 2, 0), 1017),
        "deleted": record("<deleted>", 3, (1995, 5, 1, 1), 60),
        "long_length_byte": record("TRADE WARS 2002", 88, length=200),
        "all_ones": b"\xff" * 52,
    },
    "config_file": {
        "sample": lines("The Sample Zelkor Board", "Node 1", r"..\BBS", r"..\BBS\NODE1",
                        "DOORS", "50", "7", "15"),
        "lf_only": b"Board\nNode\n..\\BBS\n..\\BBS\\NODE1\nDOORS\n50\n7\n15\n",
        "ctrl_z_line6": lines("Board", "", "MAIN", "NODE", "DOORS") + b"\x1a50\r\n7\r\n15\r\n",
        "long_line": lines("B" * 300, "x", "MAIN", "NODE", "DOORS", "$1F", "300", "-1"),
        "cr_only": b"Board\rNode\rMAIN\rNODE\rDOORS\r20\r0\r256\r",
    },
    "log_scan": {
        "two_calls": lines(*call([("CHESS", 25)]), *call([("TRADE WARS", 41), ("CHESS", 12)])),
        "batch_doors": lines(*call([("NODE\\MESS3.BAT", 9), ("NODE\\MAIN7.BAT", 3),
                                    ("NODE\\MESS4.BAT", 5), ("LORD", 0)])),
        "door_at_end": lines(SEP, "logon at 23:50.", "Executed door: CHESS at 23:50.",
                             "Returned at 00:10.", "Executed door: CHESS at 00:11."),
        "own_menus": lines(*call([("SOLAR", 30), ("NODE\\FILE5.BAT", 4)])) + b"\x1e" +
                     lines("Doors", "A,SOLAR,SRE.BAT,20", "B,SOLAR,SRE.BAT,99") + b"\x1e" +
                     lines("Messages") + b"\x1e" + lines("Main"),
        "no_separator": lines("Executed door: CHESS at 10:00.", "x at 10:05.",
                              "Executed door: CHESS at 10:06.", "y at 10:30."),
    },
    "bulletin_pass": {
        "empty": b"",
        "history": b"".join([
            record("CHESS", 41, (1995, 7, 2, 0), 1017),
            record("TRADE WARS 2002", 88, (1995, 7, 3, 1), 4410),
            record("<deleted>", 3, (1995, 5, 24, 3), 60),
            record("SOLAR REALMS", 7, (1995, 6, 24, 6), 212),   # old
            record("ZORK I", 2, (1995, 6, 13, 2), 75),          # past purging
            record("L" * 37, 160, (1995, 7, 1, 6), 3051),
        ]),
        "sixteen": b"".join(record("DOOR %02d" % i, i, (1995, 7, 3, 1), 7 * i) for i in range(16)),
        "tail": b"".join(record("DOOR %d" % i) for i in range(5)) + record("HALF")[:26],
        "odd_fields": record("NO USES", 0, (1995, 7, 3, 1), 100) +
                      record("FUTURE", 1, (2079, 6, 6, 0), 2 ** 31 - 1) +
                      record("YEAR 65535", 1, (65535, 13, 0, 9), -5) +
                      record("LENGTH 200", 1, length=200),
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
