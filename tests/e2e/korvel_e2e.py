"""Plumbing of the end-to-end tests: generated boards, runs of the built korvel as a process of
its own under a fixed system date, other processes that hold locks, expected files, tmux and a
terminal emulator to read what a terminal shows.

Every test script takes the built program as `--korvel PATH` (CTest passes it) and runs with
Debian's /usr/bin/python3, whose python3-pyte the terminal checks need:

    /usr/bin/python3 tests/e2e/test_runs.py --korvel build/korvel [unittest options]

A program that runs through another one (the Windows build under wine) takes that command in
front of it with `--korvel-prefix`, split like a shell's words:

    /usr/bin/python3 tests/e2e/test_runs.py --korvel build-win/korvel.exe --korvel-prefix wine

Tools that a test needs and that are missing make it fail with the name of the Debian package
to install (faketime, tmux, python3-pyte, ansilove).
"""
import contextlib
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
MAKE_BOARD = REPO / "sample" / "make_board.py"
LOCK_HOLDER = HERE / "lock_holder.py"
EXPECTED = HERE / "expected"

# The boards are dated to this day, and every run sees it as the system date. The clock runs
# sixty times faster than the wall clock, sleeps too, so a minute of one-second retries or of
# countdown passes in about a second, and the product needs no switch for it.
TODAY = "2026-12-22"
FAKETIME = "@2026-12-22 12:00:00 x60"

# Set by main() from --korvel and --korvel-prefix.
KORVEL = None
KORVEL_PREFIX = []
# Set by regenerate_expected.py: expected files are written instead of compared.
REGENERATE = False


# ----- tools -------------------------------------------------------------------------------

def require_tool(command, package):
    path = shutil.which(command)
    if path is None:
        raise AssertionError("%s is missing: install Debian's package %s (apt-get install -y %s)"
                             % (command, package, package))
    return path


def require_pyte():
    try:
        import pyte  # noqa: F401 (Debian's python3-pyte)
    except ImportError:
        raise AssertionError("the terminal emulator pyte is missing: install Debian's package "
                             "python3-pyte and run the tests with /usr/bin/python3 (this is %s)"
                             % sys.executable)
    return pyte


def korvel():
    if KORVEL is None:
        raise AssertionError("no program to test: pass --korvel PATH_OF_THE_BUILT_KORVEL")
    return KORVEL


def korvel_command():
    """The words that start the program: the prefix, if any, then the program."""
    return list(KORVEL_PREFIX) + [str(korvel())]


def runs_windows_host():
    """Whether the program under test is the Windows build (run through wine)."""
    return korvel().suffix.lower() == ".exe"


def windows_name(path):
    """The Windows name of a host path under wine, which shows the host's root as drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def host_path(path):
    """A host path as the program under test names it: its Windows name under wine."""
    return windows_name(path) if runs_windows_host() else str(path)


def host_reason_missing():
    """The host's words for a file that is not there."""
    return "File not found" if runs_windows_host() else "No such file or directory"


def korvel_shell_command():
    """korvel_command() for a shell's command line."""
    return " ".join(shlex.quote(word) for word in korvel_command())


# ----- boards ------------------------------------------------------------------------------

def new_scratch(test):
    """A folder of the test's own, removed when the test ends."""
    path = Path(tempfile.mkdtemp(prefix="korvel-e2e-"))
    test.addCleanup(shutil.rmtree, path, True)
    return path


def make_board(root):
    """The sample two-node board under root (BBS/ and KORVEL/), dated to TODAY."""
    subprocess.run([sys.executable, str(MAKE_BOARD), str(root), "--today", TODAY], check=True)


def add_next_call(root):
    subprocess.run([sys.executable, str(MAKE_BOARD), str(root), "--next-call"], check=True)


def board_module():
    """sample/make_board.py as a module, for its record and log line writers."""
    import importlib.util
    module_source = importlib.util.spec_from_file_location("make_board", MAKE_BOARD)
    module = importlib.util.module_from_spec(module_source)
    module_source.loader.exec_module(module)
    return module


def set_config_line(root, node, number, text):
    """Replaces line `number` (from 1) of node's configuration file KORVEL/KORVEL.<node>."""
    path = root / "KORVEL" / ("KORVEL.%d" % node)
    lines = path.read_bytes().split(b"\r\n")
    lines[number - 1] = text.encode("cp437")
    path.write_bytes(b"\r\n".join(lines))


def append_call(root, lines):
    """Appends a call (separator first) of CP437 lines to the caller log."""
    with open(root / "BBS" / "MWORK" / "CALLERS.LOG", "ab") as log:
        for text in ["*" * 40] + list(lines):
            log.write(text.encode("cp437") + b"\r\n")


def snapshot(root):
    """Every file under root with a digest of its bytes."""
    files = {}
    for path in sorted(root.rglob("*")):
        if path.is_symlink():
            files[str(path.relative_to(root))] = "-> " + os.readlink(path)
        elif path.is_file():
            files[str(path.relative_to(root))] = hashlib.sha256(path.read_bytes()).hexdigest()
    return files


# ----- running korvel ----------------------------------------------------------------------

def host_lines(output, what):
    """Standard output or standard error of the program with each line ended by LF. The Windows
    build ends every line it writes to a file or a pipe with CR LF, as a Windows text file's
    lines end: there, a line end without its CR, or a CR that ends no line, is a fault. The
    Linux build's output is given as it stands."""
    if not runs_windows_host():
        return output
    if output.count(b"\n") != output.count(b"\r\n") or output.count(b"\r") != output.count(b"\r\n"):
        raise AssertionError("the Windows build's %s has a line end other than CR LF: %r"
                             % (what, output))
    return output.replace(b"\r\n", b"\n")


class Run:
    def __init__(self, returncode, stdout, stderr):
        self.returncode = returncode
        # The transcript: each text the run wrote on its console, a line each, in order.
        self.screen = host_lines(stdout, "standard output").decode("utf-8")
        self.stderr = host_lines(stderr, "standard error").decode("utf-8", "replace")

    def lines(self):
        return self.screen.splitlines()

    def __repr__(self):
        return "exit code %d, screen:\n%s%s" % (self.returncode, self.screen,
                                                ("stderr:\n" + self.stderr) if self.stderr else "")


def child_environment():
    env = dict(os.environ)
    # faketime preloads its library in front of the sanitizer runtime of a sanitizer build.
    asan = [env["ASAN_OPTIONS"]] if env.get("ASAN_OPTIONS") else []
    env["ASAN_OPTIONS"] = ":".join(asan + ["verify_asan_link_order=0"])
    return env


LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def faked_clock(clock=None):
    """The words that start a program under the faked clock `clock` (FAKETIME by default). The
    library is preloaded directly rather than through the faketime wrapper: the wrapper keeps
    a shared memory segment in /dev/shm that it leaves behind when a test kills it, and a later
    wrapper given the same process number then fails without a word."""
    clock = clock or FAKETIME
    if not os.path.exists(LIBFAKETIME):
        return [require_tool("faketime", "faketime"), "-f", clock]
    preload = ":".join(p for p in [LIBFAKETIME, os.environ.get("LD_PRELOAD", "")] if p)
    return ["env", "LD_PRELOAD=" + preload, "FAKETIME=" + clock]


def faked_korvel_command(*args):
    """The words that start korvel with args under the fixed system date."""
    return faked_clock() + korvel_command() + [str(a) for a in args]


def run_korvel(cwd, *args, key=True, timeout=120):
    """Runs korvel with args in cwd, its standard output a pipe (so it writes its texts as the
    lines of a transcript), under the fixed system date. With key, one byte waits on standard
    input, which ends an error screen's countdown at once; without, standard input is an empty
    file, whose end ends the countdown at once as well, since no key can come from it."""
    command = faked_korvel_command(*args)
    with tempfile.TemporaryFile() as stdin:
        if key:
            stdin.write(b"x")
            stdin.seek(0)
        done = subprocess.run(command, cwd=str(cwd), stdin=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env=child_environment(), timeout=timeout)
    return Run(done.returncode, done.stdout, done.stderr)


def run_korvel_open_input(cwd, *args, timeout=120):
    """run_korvel with standard input a pipe that stays open and brings nothing, as a terminal
    that nobody types at: an error screen's countdown runs its minute (a second of wall
    time)."""
    reader, writer = os.pipe()
    try:
        done = subprocess.run(faked_korvel_command(*args), cwd=str(cwd), stdin=reader,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=child_environment(), timeout=timeout)
    finally:
        os.close(reader)
        os.close(writer)
    return Run(done.returncode, done.stdout, done.stderr)


def check_failure_line(test, run, message, warns=False, waits=False):
    """A run that ends with 0 writes nothing on standard error, or, where it `warns`, only lines
    "korvel: warning: ", the first with the message; any other end writes exactly one line,
    "korvel: " and the screen's message (for the usage screen, its usage), after the warnings
    of a run that `waits` on another process."""
    if run.returncode == 0:
        if not warns:
            test.assertEqual("", run.stderr, run)
            return
        lines = run.stderr.splitlines()
        test.assertTrue(lines, run)
        for line in lines:
            test.assertTrue(line.startswith("korvel: warning: "), run)
        test.assertIn(message, lines[0], run)
        return
    lines = run.stderr.splitlines()
    if waits:
        test.assertGreater(len(lines), 1, run)
        for line in lines[:-1]:
            test.assertTrue(line.startswith("korvel: warning: "), run)
        lines = lines[-1:]
    test.assertEqual(1, len(lines), run)
    test.assertTrue(lines[0].startswith("korvel: "), run)
    test.assertFalse(lines[0].startswith("korvel: warning: "), run)
    wanted = "usage: korvel <ConfigFile>" if message.startswith("Please check your command") \
        else message
    test.assertIn(wanted, lines[0], run)


# The holder of what a run waits for, which only some hosts can tell (test_waits.py tests it).
WAIT_HOLDER = re.compile(r', by process \d+( "[^"]*")?')
WAIT_LENGTH = re.compile(r"\b\d+\.\d seconds\b")


def steady_text(text, root):
    """A run's text with what changes from run to run or from host to host put in words or left
    out: the board's directory, the process that held a file (left out) and how many seconds
    the faked clock counted for a wait."""
    if runs_windows_host():
        # The board's Windows names, their separators made the Linux host's.
        board = re.compile(re.escape(windows_name(root)) + r"((?:\\[^\\\s:;\"]+)*)")
        text = board.sub(lambda m: "<board>" + m.group(1).replace("\\", "/"), text)
    text = text.replace(str(root), "<board>")
    text = WAIT_HOLDER.sub("", text)
    return WAIT_LENGTH.sub("<n> seconds", text)


COUNTDOWN_ROW = re.compile(r"^<Press any key to continue, or wait ([ \d]\d) seconds>$")


def assert_transcript(test, run):
    """Standard output that is no terminal holds the run's texts as plain lines, each once in
    the order written: no escape sequence, no bell, no carriage return that would put a line
    over another, no empty line, and the countdown's line once, as drawn before the count."""
    for byte, what in (("\x1b", "an escape sequence"), ("\a", "a bell"),
                       ("\r", "a carriage return")):
        test.assertNotIn(byte, run.screen, "%s in %r" % (what, run))
    test.assertNotIn("", run.lines(), "an empty line in %r" % run)
    test.assertTrue(run.screen.endswith("\n") or not run.screen, run)
    countdown = [line for line in run.lines() if COUNTDOWN_ROW.match(line)]
    test.assertIn(countdown, ([], ["<Press any key to continue, or wait 60 seconds>"]), run)


@contextlib.contextmanager
def lock_held(path, offset, length):
    """Another process holds an exclusive lock on length bytes of path from offset."""
    holder = subprocess.Popen([sys.executable, str(LOCK_HOLDER), str(path), str(offset),
                               str(length)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    answer = holder.stdout.readline().decode().strip()
    if answer != "locked":
        holder.kill()
        holder.wait()
        holder.stdout.close()
        raise AssertionError("the lock holder could not lock %s: %s" % (path, answer))
    try:
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)
        holder.stdout.close()


# ----- expected files ----------------------------------------------------------------------

def check_expected(test, relative, actual):
    """Compares bytes with tests/e2e/expected/<relative>; regenerate_expected.py writes them."""
    path = EXPECTED / relative
    if REGENERATE:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(actual)
        return
    if not path.exists():
        test.fail("no expected file %s: run tests/e2e/regenerate_expected.py and check it"
                  % path.relative_to(REPO))
    expected = path.read_bytes()
    if expected == actual:
        return
    if relative.endswith(".DAT"):
        test.assertEqual(records(expected), records(actual), "%s differs" % relative)
    test.assertEqual(expected.decode("cp437").split("\r\n"), actual.decode("cp437").split("\r\n"),
                     "%s differs" % relative)
    test.assertEqual(expected, actual, "%s differs" % relative)


def records(data):
    """KORVEL.DAT as readable 52-byte records, for a diff that says what changed."""
    import struct
    out = []
    for at in range(0, len(data) - 51, 52):
        raw = data[at:at + 52]
        name = raw[1:1 + raw[0]].decode("cp437")
        uses, year, month, day, dow, minutes = struct.unpack("<HHHHHi", raw[38:52])
        out.append("%r uses %d last %04d-%02d-%02d (%d) minutes %d" %
                   (name, uses, year, month, day, dow, minutes))
    if len(data) % 52:
        out.append("%d trailing bytes" % (len(data) % 52))
    return out


# ----- terminals ---------------------------------------------------------------------------

def wait_until(predicate, what, timeout=30.0):
    """Polls until predicate() gives a true value and returns it; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.05)


class Tmux:
    """A tmux server of the test's own (its socket in the test's folder) with one 80 x 25 pane."""

    def __init__(self, test, folder):
        self.tmux = require_tool("tmux", "tmux")
        self.socket = folder / "tmux.sock"
        config = folder / "tmux.conf"
        config.write_text("set -g status off\n")  # all 25 rows for the pane
        self.config = config
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        test.addCleanup(self.close)

    def command(self, *args, check=True):
        done = subprocess.run([self.tmux, "-u", "-S", str(self.socket), "-f", str(self.config)]
                              + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=self.env, timeout=30)
        if check and done.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (args[0], done.stderr.decode()))
        return done.stdout.decode("utf-8")

    def start(self, shell_command, cwd):
        self.command("new-session", "-d", "-x", "80", "-y", "25", "-c", str(cwd),
                     "bash --norc --noprofile -c %s" % shlex.quote(shell_command))

    def capture(self):
        """The pane's cells with their colours, as tmux writes them (-e)."""
        return self.command("capture-pane", "-e", "-p")

    def screen(self):
        return screen_of(self.capture())

    def settled_screen(self):
        """The screen once tmux has drawn all that the pane's programs wrote: two captures
        a moment apart that agree."""
        last = [None]

        def same_twice():
            time.sleep(0.1)
            capture = self.capture()
            agreed = capture == last[0]
            last[0] = capture
            return agreed
        wait_until(same_twice, "the pane to settle")
        return screen_of(last[0])

    def send_keys(self, *keys):
        self.command("send-keys", *keys)

    def close(self):
        if self.socket.exists():
            self.command("kill-server", check=False)


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def plain_sgr(match):
    """An SGR sequence of a capture with each bright foreground colour (90 to 97, which tmux
    keeps for a program that wrote it so, as the Windows console does) written as bold with its
    colour, and the default foreground (39) ending that bold too: pyte reads 90 to 97 as bold,
    and tmux's 39 after them means the default colour, not bright."""
    words = []
    for word in match.group(1).split(";"):
        if word.isdigit() and 90 <= int(word) <= 97:
            words += ["1", str(int(word) - 60)]
        elif word == "39":
            words += ["22", "39"]
        else:
            words.append(word)
    return "\x1b[" + ";".join(words) + "m"


def screen_of(capture, width=80, height=25):
    """Reads a tmux capture (lines of text and SGR sequences) into a pyte screen."""
    pyte = require_pyte()
    screen = pyte.Screen(width, height)
    lines = [SGR.sub(plain_sgr, line) for line in capture.split("\n")[:height]]
    pyte.Stream(screen).feed("\r\n".join(lines))
    return screen


# pyte's colour names in the order of the DOS colour bits (blue 1, green 2, red 4).
DOS_COLOURS = {"black": 0, "blue": 1, "green": 2, "cyan": 3, "red": 4, "magenta": 5,
               "brown": 6, "white": 7, "default": 7}


def dos_colour(char):
    """The 16-colour text attribute that a pyte cell shows: bold or bright is the high bit."""
    return DOS_COLOURS[char.fg] + (8 if char.bold else 0)


def row_text(screen, row):
    """Row (from 1) of a pyte screen as text, trailing blanks trimmed."""
    return "".join(screen.buffer[row - 1][x].data for x in range(screen.columns)).rstrip()


def row_colours(screen, row, first, last):
    """The set of DOS colours of columns first to last (from 1) of row."""
    return {dos_colour(screen.buffer[row - 1][x - 1]) for x in range(first, last + 1)}


# ----- entry -------------------------------------------------------------------------------

def take_korvel_argument(argv):
    global KORVEL, KORVEL_PREFIX
    rest = []
    args = iter(argv)
    for arg in args:
        if arg == "--korvel":
            KORVEL = Path(next(args)).resolve()
        elif arg.startswith("--korvel="):
            KORVEL = Path(arg.split("=", 1)[1]).resolve()
        elif arg == "--korvel-prefix":
            KORVEL_PREFIX = shlex.split(next(args))
        elif arg.startswith("--korvel-prefix="):
            KORVEL_PREFIX = shlex.split(arg.split("=", 1)[1])
        else:
            rest.append(arg)
    if KORVEL is not None and not os.access(KORVEL, os.X_OK):
        sys.exit("no executable korvel at %s" % KORVEL)
    return rest


def main():
    rest = take_korvel_argument(sys.argv[1:])
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest)
