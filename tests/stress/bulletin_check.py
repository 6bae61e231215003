"""Reads back korvel's two door usage bulletins and checks that they are whole and well formed:
every page framed and complete, at most 15 rows a page, page numbers in order, the ANSI
bulletin showing exactly the ASCII bulletin's characters and ending with ESC "[255D"."""
import re

TOP = "\xda" + "\xc4" * 77 + "\xbf"
BOTTOM = "\xc0" + "\xc4" * 77 + "\xd9"
HEADER = ("\xc3\xc4Door:" + "\xc4" * 35 + "Date:" + "\xc4" * 6 + "Time:" + "\xc4" * 3 + "Uses:" +
          "\xc4" * 2 + "Avg Time:\xc4\xb4")
SGR = re.compile(r"\x1b\[[0-9;]*m")


class BulletinError(Exception):
    pass


def _lines(raw):
    """Bytes of a bulletin as lines of CP437 bytes decoded one to one (latin-1)."""
    if not raw.endswith(b"\r\n"):
        raise BulletinError("does not end with CR LF (cut short?)")
    return raw[:-2].decode("latin-1").split("\r\n")


def parse_ascii(raw, board_name=None, loose_rows=False):
    """The rows of an ASCII bulletin as dicts, after checking its pages. Raises BulletinError.
    `loose_rows`: a row need only be framed, not 79 characters long (for records whose year
    or counts do not fit their columns)."""
    lines = _lines(raw)
    bar = "\xb3"
    rows, page, i = [], 0, 0
    page_count = None
    while i < len(lines):
        page += 1
        head = lines[i:i + 5]
        if len(head) < 5 or head[0] != "@CLS@" or head[1] != TOP or head[4] != HEADER:
            raise BulletinError("page %d: header lines wrong" % page)
        m = re.fullmatch(bar + " {30}Door Usage Report: {15}Page ([ \\d]\\d+) of ([ \\d]\\d+) " +
                         bar, head[2])
        if not m or int(m.group(1)) != page:
            raise BulletinError("page %d: title row %r" % (page, head[2]))
        count = int(m.group(2))
        if page_count is None:
            page_count = count
        elif count != page_count:
            raise BulletinError("page %d: page count changes" % page)
        if not (head[3].startswith(bar) and head[3].endswith(bar)):
            raise BulletinError("page %d: name row" % page)
        if board_name is not None and head[3][1:-1].strip(" ") != board_name:
            raise BulletinError("page %d: board name %r" % (page, head[3]))
        i += 5
        on_page = 0
        while i < len(lines) and lines[i] != BOTTOM:
            row = lines[i]
            if (len(row) != 79 and not loose_rows) or row[0] != bar or row[-1] != bar:
                raise BulletinError("page %d: record row %r" % (page, row))
            rows.append({"name": row[1:39].rstrip(" "), "date": row[39:49],
                         "total": row[49:59].strip(), "uses": row[59:65].strip(),
                         "average": row[65:75].strip()})
            on_page += 1
            i += 1
        if i + 1 >= len(lines) or lines[i + 1] != "@MORE@":
            raise BulletinError("page %d: footer missing" % page)
        if on_page > 15:
            raise BulletinError("page %d: %d rows" % (page, on_page))
        i += 2
        if i < len(lines) and on_page < 15:
            raise BulletinError("page %d: short page before the last" % page)
    return {"rows": rows, "pages": page, "page_count": page_count}


def check_ansi_matches(ansi_raw, ascii_raw):
    """The ANSI bulletin, its colour sequences taken out, is the ASCII bulletin plus the last
    line ESC "[255D". Only holds for two bulletins written from the same records."""
    ansi = _lines(ansi_raw)
    if ansi[-1] != "\x1b[255D":
        raise BulletinError("ANSI bulletin's last line is %r" % ansi[-1][:20])
    plain = [SGR.sub("", line) for line in ansi[:-1]]
    if plain != _lines(ascii_raw):
        raise BulletinError("ANSI bulletin shows other characters than the ASCII one")


def parse_ansi(raw):
    """Checks an ANSI bulletin on its own (its pages as in parse_ascii) and returns its rows."""
    lines = _lines(raw)
    if lines[-1] != "\x1b[255D":
        raise BulletinError("ANSI bulletin's last line is %r" % lines[-1][:20])
    plain = "\r\n".join(SGR.sub("", line) for line in lines[:-1]) + "\r\n"
    return parse_ascii(plain.encode("latin-1"))


def time_text(minutes):
    return "%02d:%02d" % (minutes // 60, minutes % 60)


def expected_row(record, old):
    """What the row of a record shows (name, date, total, uses, average)."""
    y, m, d = record["date"]
    return {"name": record["name"], "date": "%02d-%02d-%d" % (m, d, y),
            "total": time_text(record["minutes"]), "uses": str(record["uses"]),
            "average": "**OLD**" if old else time_text(record["minutes"] // record["uses"])}
