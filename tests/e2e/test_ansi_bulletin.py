#!/usr/bin/env python3
"""The ANSI bulletin as software that nobody here wrote shows it: the terminal emulator pyte
(Debian's python3-pyte) at 80 columns must show on every row the characters of the matching
line of the ASCII bulletin, in the colours of the layout; ansilove must draw a page as 80
columns with one row per line. Also makes the picture of a page in docs/."""
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

DOCS_PICTURE = e2e.REPO / "docs" / "bulletin-ans.png"

BLUE, GREEN, CYAN, MAGENTA, GREY = 1, 2, 3, 5, 7
BRIGHT_GREEN, BRIGHT_CYAN, BRIGHT_MAGENTA, YELLOW, WHITE = 10, 11, 13, 14, 15

# Record row: (first column, last column, colour) of each field, frame included.
RECORD_COLUMNS = [(1, 1, BLUE), (2, 39, WHITE), (40, 49, BRIGHT_GREEN), (50, 59, BRIGHT_CYAN),
                  (60, 65, BRIGHT_MAGENTA), (66, 75, BRIGHT_CYAN), (76, 79, BLUE)]
HEADER_LABELS = [("Door:", GREY), ("Date:", GREEN), ("Time:", CYAN), ("Uses:", MAGENTA),
                 ("Avg Time:", CYAN)]


def emulate(ans, rows):
    """The ANSI bulletin fed, decoded from CP437, to an 80-column emulator."""
    pyte = e2e.require_pyte()
    screen = pyte.Screen(80, rows)
    pyte.Stream(screen).feed(ans.decode("cp437"))
    return screen


def page_lines(ans):
    """The lines of the first page that a caller sees: between @CLS@ and @MORE@."""
    lines = ans.split(b"\r\n")
    end = next(i for i, line in enumerate(lines) if line.endswith(b"@MORE@"))
    return lines[1:end]


def ansilove(lines, picture, *options):
    """Draws lines with ansilove into picture; returns its width and height in pixels."""
    tool = e2e.require_tool("ansilove", "ansilove")
    with tempfile.NamedTemporaryFile(suffix=".ans") as page:
        page.write(b"".join(line + b"\r\n" for line in lines))
        page.flush()
        subprocess.run([tool, "-q", "-c", "80", *options, "-o", str(picture), page.name],
                       check=True, stdout=subprocess.DEVNULL)
    header = Path(picture).read_bytes()[:24]
    assert header[:8] == b"\x89PNG\r\n\x1a\n", "ansilove wrote no PNG"
    return struct.unpack(">II", header[16:24])


def render_docs_picture():
    """The first page of the sample board's bulletin after both nodes ran, twice the size."""
    ans = (e2e.EXPECTED / "sample-both-nodes" / "DOORS.ANS").read_bytes()
    DOCS_PICTURE.parent.mkdir(exist_ok=True)
    ansilove(page_lines(ans), DOCS_PICTURE, "-R", "2")
    return DOCS_PICTURE


class AnsiBulletin(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # One run on a board of two pages (16 doors of history, two new ones).
        import test_runs
        cls.root = Path(tempfile.mkdtemp(prefix="korvel-e2e-"))
        test_runs.two_pages(cls.root)
        run = e2e.run_korvel(cls.root / "KORVEL", "KORVEL.1", key=False)
        assert run.returncode == 0, run
        display = cls.root / "BBS" / "DISPLAY"
        cls.bbs = (display / "DOORS.BBS").read_bytes().decode("cp437").split("\r\n")[:-1]
        cls.ans = (display / "DOORS.ANS").read_bytes()
        cls.screen = emulate(cls.ans, len(cls.bbs) + 2)

    @classmethod
    def tearDownClass(cls):
        import shutil
        shutil.rmtree(cls.root, True)

    def colour(self, row, column):
        return e2e.dos_colour(self.screen.buffer[row - 1][column - 1])

    def assert_colours(self, row, first, last, colour):
        self.assertEqual({colour}, e2e.row_colours(self.screen, row, first, last),
                         "row %d, columns %d to %d: %r" % (row, first, last,
                                                          e2e.row_text(self.screen, row)))

    def test_every_row_shows_the_ascii_bulletins_line(self):
        shown = [e2e.row_text(self.screen, row) for row in range(1, len(self.bbs) + 1)]
        self.assertEqual([line.rstrip() for line in self.bbs], shown)
        self.assertEqual("", e2e.row_text(self.screen, len(self.bbs) + 1))

    def test_the_pages_in_their_colours(self):
        pages = [row for row, line in enumerate(self.bbs, 1) if line == "@CLS@"]
        self.assertEqual(2, len(pages))
        for top in pages:
            with self.subTest(page_at_row=top):
                self.check_page(top)

    def check_page(self, top):
        border, title, name, header = top + 1, top + 2, top + 3, top + 4
        self.assert_colours(border, 1, 79, BLUE)
        for row in (title, name):
            self.assert_colours(row, 1, 1, BLUE)
            self.assert_colours(row, 79, 79, BLUE)
            self.assertEqual({"blue"}, {self.screen.buffer[row - 1][x].bg for x in range(1, 78)})
        self.assert_colours(title, 2, 78, WHITE)
        board = "The Sample Zelkor Board"
        start = e2e.row_text(self.screen, name).index(board) + 1
        self.assert_colours(name, 2, start - 2, WHITE)
        self.assert_colours(name, start - 1, start + len(board) - 1, YELLOW)  # the space too
        self.assert_colours(name, start + len(board), 78, WHITE)
        text = e2e.row_text(self.screen, header)
        for label, colour in HEADER_LABELS:
            at = text.index(label) + 1
            self.assert_colours(header, at, at + len(label) - 1, colour)
        frame = [x + 1 for x, c in enumerate(text) if c in "├─┤"]
        self.assertEqual({BLUE}, {self.colour(header, x) for x in frame})
        row = header + 1
        while self.bbs[row - 1].startswith("│"):
            for first, last, colour in RECORD_COLUMNS:
                self.assert_colours(row, first, last, colour)
            row += 1
        self.assertTrue(self.bbs[row - 1].startswith("└"))
        self.assert_colours(row, 1, 79, BLUE)
        self.assertEqual("@MORE@", e2e.row_text(self.screen, row + 1))
        self.assert_colours(row + 1, 1, 6, GREY)

    def test_ansilove_draws_a_page_in_80_columns_one_row_a_line(self):
        lines = page_lines(self.ans)
        with tempfile.TemporaryDirectory() as folder:
            width, height = ansilove(lines, Path(folder) / "page.png")
        self.assertEqual((80 * 8, len(lines) * 16), (width, height))


if __name__ == "__main__":
    e2e.main()
