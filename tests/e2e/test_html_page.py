#!/usr/bin/env python3
"""The report's web page as a real browser shows it. Debian's chromium, headless, opens the
page that html_page_tool draws from the ANSI bulletin of a run on a generated board:

- the text it lays out (--dump-dom) holds, page by page, every row of the run's ASCII bulletin
  decoded from code page 437, in order, and nothing of the board's display codes;
- a screenshot's cells have the colours that ansilove gives the same cells of the .ANS;
- the board's name and door names that hold markup, references or control bytes show as text,
  and the page holds no element but its own;
- on a phone's width the 80 columns scale down to fit, and no row wraps.

    /usr/bin/python3 tests/e2e/test_html_page.py --korvel build/korvel \\
        --html-page-tool build/tests/html_page_tool

The screenshots need Debian's python3-pil. `--docs-picture` writes instead the README's picture
of the sample board's page (docs/bulletin-html.png) and runs no test.
"""
import binascii
import html.parser
import shutil
import subprocess
import sys
import tempfile
import unittest
from collections import Counter
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

DOCS_PICTURE = e2e.REPO / "docs" / "bulletin-html.png"
HTML_PAGE_TOOL = None  # set from --html-page-tool

# A desktop's window and a phone's, in CSS pixels; screenshots at twice that (a dense screen),
# so that the strokes of the glyphs cover whole pixels in their own colour.
DESKTOP = (1000, 900)
PHONE = (390, 844)
SCALE = 2

# The names that the page must show as text: markup, references, quotes, control bytes.
HOSTILE_BOARD = "<script>alert('board')</script> &amp; \"Q\""
HOSTILE_DOORS = ["<script>alert(1)</script>", "&amp; &lt;b&gt;", "\"><img src=x onerror=y>",
                 "</pre><h1>Hi</h1>", "Bell\x07 Tab\t CR\r LF\n DEL\x7f", "NUL\0 SUB\x1a"]
# The elements the page is made of; the board's texts add none.
PAGE_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "main", "section", "div",
                 "pre", "span", "h2", "ol", "li", "p"}


# The glyphs code page 437 draws for the bytes 1 to 31.
CP437_CONTROL = [None] + list("☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def cp437_glyphs(data):
    """CP437 bytes as the console draws them: control bytes too as their glyphs (Python's
    codec leaves them control characters), NUL as a space."""
    return "".join(" " if byte == 0 else CP437_CONTROL[byte] if byte < 0x20 else
                   "\u2302" if byte == 0x7F else bytes([byte]).decode("cp437") for byte in data)


HOSTILE_DOORS_SHOWN = [cp437_glyphs(name.encode("cp437")) for name in HOSTILE_DOORS]


# ----- the page and the browser ----------------------------------------------------------

def chromium():
    return shutil.which("chromium")


def door_list(door_data):
    """The chart's doors from a KORVEL.DAT: (name bytes, uses, minutes) of each record that is
    not a purged one, in the file's order."""
    import struct
    doors = []
    for at in range(0, len(door_data) - 51, 52):
        raw = door_data[at:at + 52]
        name = raw[1:1 + min(raw[0], 37)]
        uses, _, _, _, _, minutes = struct.unpack("<HHHHHi", raw[38:52])
        if name != b"<deleted>":
            doors.append((name, uses, minutes))
    return doors


def draw_page(ans, board, doors, page):
    """Draws the page of the bulletin file `ans` with the tool: board is the board's name and
    doors the chart's, as CP437 bytes; the tool runs on the host the program under test was
    built for."""
    if HTML_PAGE_TOOL is None:
        raise AssertionError("no drawing tool: pass --html-page-tool PATH")
    listing = Path(str(page) + ".doors")
    listing.write_text("".join("%d %d %s\n" % (uses, minutes, binascii.hexlify(name).decode())
                               for name, uses, minutes in doors))
    command = list(e2e.KORVEL_PREFIX) + [str(HTML_PAGE_TOOL), e2e.host_path(ans),
                                         binascii.hexlify(board).decode(),
                                         e2e.host_path(listing), e2e.host_path(page)]
    subprocess.run(command, check=True, timeout=120)


def browse(page, *options):
    """Runs headless chromium on the page with options; gives its standard output."""
    with tempfile.TemporaryDirectory(prefix="korvel-chromium-") as profile:
        done = subprocess.run(
            [chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--hide-scrollbars", "--user-data-dir=" + profile, *options,
             Path(page).resolve().as_uri()],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if done.returncode != 0:
        raise AssertionError("chromium failed: %s" % done.stderr.decode("utf-8", "replace"))
    return done.stdout


def dump_dom(page):
    return browse(page, "--dump-dom").decode("utf-8")


def screenshot(page, picture, window, scale=SCALE):
    browse(page, "--window-size=%d,%d" % window, "--force-device-scale-factor=%d" % scale,
           "--screenshot=" + str(picture))
    from PIL import Image
    return Image.open(picture).convert("RGB")


class LaidOut(html.parser.HTMLParser):
    """What the browser holds of the page: the text of each report page's <pre> block, the
    title, the chart's door names, and every element's name."""

    def __init__(self, dom):
        super().__init__(convert_charrefs=True)
        self.pages, self.title, self.doors, self.elements = [], "", [], set()
        self.into = None
        self.feed(dom)
        self.close()

    def handle_starttag(self, tag, attrs):
        self.elements.add(tag)
        classes = (dict(attrs).get("class") or "").split()
        if tag == "pre" and "screen" in classes:
            self.pages.append("")
            self.into = "pre"
        elif tag == "title":
            self.into = "title"
        elif tag == "span" and "door" in classes:
            self.doors.append("")
            self.into = "door"

    def handle_endtag(self, tag):
        if (tag, self.into) in (("pre", "pre"), ("title", "title"), ("span", "door")):
            self.into = None

    def handle_data(self, data):
        if self.into == "pre":
            self.pages[-1] += data
        elif self.into == "title":
            self.title += data
        elif self.into == "door":
            self.doors[-1] += data

    def page_rows(self):
        # A line end straight after <pre> is not the block's text; a serializer may write one.
        return [(text[1:] if text.startswith("\n") else text).split("\n") for text in self.pages]


def bulletin_pages(bbs):
    """The ASCII bulletin's rows, decoded, page by page, without the display codes."""
    pages = []
    for line in (cp437_glyphs(line) for line in bbs.split(b"\r\n")[:-1]):
        if line == "@CLS@":
            pages.append([])
        elif line != "@MORE@":
            pages[-1].append(line)
    return pages


def ansi_pages(ans):
    """The ANSI bulletin's lines of each page, between @CLS@ and @MORE@."""
    pages, page = [], None
    for line in ans.split(b"\r\n"):
        if line == b"@CLS@":
            page = []
        elif line.endswith(b"@MORE@"):
            pages.append(page)
            page = None
        elif page is not None:
            page.append(line)
    return pages


BLACK = (0, 0, 0)


def screen_blocks(image):
    """The report pages' blocks in a screenshot, top down: (left, top, right, bottom) of each
    black rectangle. A block's top pixel row is black across it, and so is its left pixel
    column from top to bottom (the frame stands in the middle of its cells); the body around
    the blocks is another colour."""
    pixels, (width, height) = image.load(), image.size
    blocks, y = [], 0
    while y < height:
        row = [x for x in range(width) if pixels[x, y] == BLACK]
        if not row:
            y += 1
            continue
        left = row[0]
        right = left
        while right < width and pixels[right, y] == BLACK:
            right += 1
        bottom = y
        while bottom < height and pixels[left, bottom] == BLACK:
            bottom += 1
        if right - left < width // 4:  # the chart's tracks are below the pages; stop there
            break
        blocks.append((left, y, right, bottom))
        y = bottom + 1
    return blocks


def cell_colours(pixels, left, top, right, bottom):
    """A cell's background (its most common colour) and foreground (the colour farthest from
    it, None for a blank cell)."""
    counts = Counter(pixels[x, y] for x in range(int(left), int(right))
                     for y in range(int(top), int(bottom)))
    background = counts.most_common(1)[0][0]
    foreground = max(counts, key=lambda c: distance(c, background))
    return background, (foreground if distance(foreground, background) > 0 else None)


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def ansilove_page(lines, picture):
    tool = e2e.require_tool("ansilove", "ansilove")
    source = Path(str(picture) + ".ans")
    source.write_bytes(b"".join(line + b"\r\n" for line in lines))
    subprocess.run([tool, "-q", "-c", "80", "-o", str(picture), str(source)], check=True,
                   stdout=subprocess.DEVNULL)
    from PIL import Image
    return Image.open(picture).convert("RGB")


def render_docs_picture():
    """The sample board's page after both nodes ran, as chromium draws it on a desktop."""
    expected = e2e.EXPECTED / "sample-both-nodes"
    with tempfile.TemporaryDirectory(prefix="korvel-html-") as folder:
        page = Path(folder) / "doors.html"
        draw_page(expected / "DOORS.ANS", b"The Sample Zelkor Board",
                  door_list((expected / "KORVEL.DAT").read_bytes()), page)
        image = screenshot(page, Path(folder) / "page.png", (820, 640), 1)
        # Down to what the page shows, a margin below its last line kept.
        background = image.getpixel((image.width - 1, image.height - 1))
        pixels, last = image.load(), 0
        for y in range(image.height):
            if any(pixels[x, y] != background for x in range(0, image.width, 2)):
                last = y
        image.crop((0, 0, image.width, min(image.height, last + 16))).save(DOCS_PICTURE)
    return DOCS_PICTURE


# ----- boards ------------------------------------------------------------------------------

def sample_board(root):
    e2e.make_board(root)


def two_pages_board(root):
    import test_runs
    test_runs.two_pages(root)


def hostile_board(root):
    import datetime
    e2e.make_board(root)
    e2e.set_config_line(root, 1, 1, HOSTILE_BOARD)
    board = e2e.board_module()
    today = datetime.date.fromisoformat(e2e.TODAY)
    (root / "KORVEL" / "KORVEL.DAT").write_bytes(b"".join(
        board.door_record(name, n + 1, today, 10 * n + 3)
        for n, name in enumerate(HOSTILE_DOORS)))


BOARDS = {"sample": sample_board, "two pages": two_pages_board, "hostile": hostile_board}


class HtmlPageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="korvel-e2e-"))
        if chromium() is None:
            return
        cls.runs = {}
        for name, make in BOARDS.items():
            root = cls.root / name.replace(" ", "-")
            make(root)
            run = e2e.run_korvel(root / "KORVEL", "KORVEL.1", key=False)
            assert run.returncode == 0, (name, run)
            display = root / "BBS" / "DISPLAY"
            config = (root / "KORVEL" / "KORVEL.1").read_bytes().split(b"\r\n")
            page = root / "doors.html"
            draw_page(display / "DOORS.ANS", config[0],
                      door_list((root / "KORVEL" / "KORVEL.DAT").read_bytes()), page)
            cls.runs[name] = {"bbs": (display / "DOORS.BBS").read_bytes(),
                              "ans": (display / "DOORS.ANS").read_bytes(),
                              "board": config[0], "page": page, "folder": root,
                              "dom": LaidOut(dump_dom(page))}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)

    def setUp(self):
        if chromium() is None:
            self.skipTest("chromium is missing and could not be installed: install Debian's "
                          "package chromium (scripts/run-tests.sh does when it can)")

    def require_pil(self):
        try:
            import PIL  # noqa: F401 (Debian's python3-pil)
        except ImportError:
            raise AssertionError("the screenshots need Debian's python3-pil, read by "
                                 "/usr/bin/python3 (this is %s)" % sys.executable)

    def test_the_text_laid_out_is_the_ascii_bulletin(self):
        for name, run in self.runs.items():
            with self.subTest(board=name):
                expected = bulletin_pages(run["bbs"])
                self.assertEqual(expected, run["dom"].page_rows())
                self.assertEqual(2 if name == "two pages" else 1, len(expected))
                self.assertNotIn("@CLS@", "".join(run["dom"].pages))
                self.assertNotIn("@MORE@", "".join(run["dom"].pages))

    def test_hostile_names_show_as_text(self):
        run = self.runs["hostile"]
        dom = run["dom"]
        self.assertLessEqual(dom.elements, PAGE_ELEMENTS)
        board = cp437_glyphs(run["board"])
        self.assertEqual(board + " \u2014 Door Usage Report", dom.title)
        self.assertIn(board, dom.page_rows()[0][2])
        rows = dom.page_rows()[0][4:4 + len(HOSTILE_DOORS)]
        self.assertEqual(HOSTILE_DOORS_SHOWN, [row[1:39].rstrip() for row in rows])
        self.assertLessEqual(set(HOSTILE_DOORS_SHOWN), set(dom.doors))
        for text in dom.pages + dom.doors + [dom.title]:
            self.assertFalse([c for c in text if ord(c) < 0x20 and c != "\n" or ord(c) == 0x7F],
                             repr(text))

    def test_cells_have_the_colours_ansilove_gives_them(self):
        self.require_pil()
        for name in ("sample", "two pages"):
            run = self.runs[name]
            with self.subTest(board=name):
                shot = screenshot(run["page"], run["folder"] / "desktop.png", DESKTOP)
                pages = ansi_pages(run["ans"])
                blocks = screen_blocks(shot)
                self.assertEqual(len(pages), len(blocks))
                for number, (lines, block) in enumerate(zip(pages, blocks), 1):
                    drawn = ansilove_page(lines, run["folder"] / ("ansilove-%d.png" % number))
                    self.compare_cells(shot, block, drawn, len(lines), "page %d" % number)

    def compare_cells(self, shot, block, drawn, rows, what):
        left, top, right, bottom = block
        width, height = (right - left) / 80, (bottom - top) / rows
        self.assertEqual((80 * 8, rows * 16), drawn.size)
        ours, theirs = shot.load(), drawn.load()
        differing, inked = [], 0
        for row in range(rows):
            for column in range(80):
                # The cell less a pixel at each edge, where the neighbours' colours blend in.
                mine = cell_colours(ours, left + column * width + 1, top + row * height + 1,
                                    left + (column + 1) * width - 1,
                                    top + (row + 1) * height - 1)
                given = cell_colours(theirs, column * 8, row * 16, column * 8 + 8, row * 16 + 16)
                if given[1] is not None:
                    inked += 1
                # The glyphs' strokes cover whole pixels at this scale, so a cell's text colour
                # is there exactly, beside the blends of its edges.
                same = mine[0] == given[0] and (given[1] is None or mine[1] == given[1])
                if not same:
                    differing.append((row + 1, column + 1, mine, given))
        self.assertEqual([], differing[:10], "%s: cells (row, column, chromium's background "
                         "and text, ansilove's) that differ" % what)
        self.assertGreater(inked, 10 * rows, what)  # the cells held text to compare

    def test_a_phones_width_scales_the_columns_down_unwrapped(self):
        self.require_pil()
        run = self.runs["two pages"]
        desktop = screen_blocks(screenshot(run["page"], run["folder"] / "d.png", DESKTOP))
        phone = screen_blocks(screenshot(run["page"], run["folder"] / "p.png", PHONE))
        self.assertEqual(len(desktop), len(phone))
        for wide, narrow in zip(desktop, phone):
            wide_w, wide_h = wide[2] - wide[0], wide[3] - wide[1]
            narrow_w, narrow_h = narrow[2] - narrow[0], narrow[3] - narrow[1]
            self.assertLessEqual(narrow[2], PHONE[0] * SCALE)  # within the screen
            self.assertLess(narrow_w, wide_w)
            # The same shape: as many rows to the 80 columns, so none wrapped.
            shape = wide_h / wide_w
            self.assertAlmostEqual(shape, narrow_h / narrow_w, delta=0.03 * shape)


def main():
    global HTML_PAGE_TOOL
    argv, rest = iter(sys.argv[1:]), []
    docs = False
    for arg in argv:
        if arg == "--html-page-tool":
            HTML_PAGE_TOOL = Path(next(argv)).resolve()
        elif arg == "--docs-picture":
            docs = True
        else:
            rest.append(arg)
    if docs:
        e2e.take_korvel_argument(rest)
        print("wrote", render_docs_picture())
        return
    sys.argv = [sys.argv[0]] + rest
    e2e.main()


if __name__ == "__main__":
    main()
