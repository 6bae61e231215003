#!/usr/bin/env python3
"""The report's web page, named by configuration line 9: written after both bulletins, whole
(a web server reading it at any moment gets the old page or the new one), by every node at the
same moment too; a page that cannot be written ends the run on its own screen with the old page
kept and the bulletins written; and a board without line 9 gets exactly today's files."""
import errno
import hashlib
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

MESSAGE = "ERROR: Writing HTML Page"
NOBODY = 65534
BULLETINS = [("BBS", "DISPLAY", "DOORS.BBS"), ("BBS", "DISPLAY", "DOORS.ANS")]
OLD_PAGE = b"<!DOCTYPE html>\n<title>the page of an earlier run</title>\n"


def set_page_line(root, node, page):
    """Configuration line 9 of the node: the page's host path as the program names it."""
    config = root / "KORVEL" / ("KORVEL.%d" % node)
    lines = config.read_bytes().split(b"\r\n")[:8]
    config.write_bytes(b"\r\n".join(lines + [e2e.host_path(page).encode("cp437"), b""]))


def bulletins(root):
    return [root.joinpath(*parts).read_bytes() for parts in BULLETINS]


def names_in(folder):
    return sorted(os.listdir(folder))


def inject_library():
    """The preloaded library of the I/O error injection tests, built beside the program."""
    library = e2e.korvel().parent / "tests" / "inject" / "libkorvel_inject.so"
    if not library.exists():
        raise AssertionError("no %s: build the tests (-DKORVEL_TESTS=ON)" % library)
    return library


def sanitizer_runtime():
    """The libasan that a sanitizer build links, which must come first in LD_PRELOAD."""
    done = subprocess.run(["ldd", str(e2e.korvel())], stdout=subprocess.PIPE, text=True)
    for line in done.stdout.splitlines():
        words = line.split()
        if words and words[0].startswith("libasan") and len(words) >= 3:
            return [words[2]]
    return []


def run_injected(cwd, folder, kind, error, *args):
    """korvel with args in cwd, the first call of `kind` on a file in `folder` failing with
    `error`."""
    env = e2e.child_environment()
    env["LD_PRELOAD"] = ":".join(sanitizer_runtime() + [str(inject_library()), e2e.LIBFAKETIME])
    env["FAKETIME"] = e2e.FAKETIME
    env["KORVEL_INJECT_ROOT"] = str(folder)
    env["KORVEL_INJECT_KIND"] = kind
    env["KORVEL_INJECT_AT"] = "1"
    env["KORVEL_INJECT_ERRNO"] = str(error)
    done = subprocess.run([str(e2e.korvel())] + list(args), cwd=str(cwd),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=env, timeout=120)
    return e2e.Run(done.returncode, done.stdout, done.stderr)


def run_as_nobody(root, *args):
    """korvel run as another user than root on a board that user owns; the program from a copy
    that user can reach."""
    program = root / "program" / e2e.korvel().name
    program.parent.mkdir(mode=0o755)
    shutil.copy2(e2e.korvel(), program)
    for folder, dirs, files in os.walk(root / "BBS"):
        for name in [folder] + [os.path.join(folder, f) for f in dirs + files]:
            os.chown(name, NOBODY, NOBODY)
    for folder, dirs, files in os.walk(root / "KORVEL"):
        for name in [folder] + [os.path.join(folder, f) for f in dirs + files]:
            os.chown(name, NOBODY, NOBODY)
    os.chmod(root, 0o755)
    command = (["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]
               + e2e.faked_clock() + [str(program)] + list(args))
    done = subprocess.run(command, cwd=str(root / "KORVEL"), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=e2e.child_environment(), timeout=120)
    return e2e.Run(done.returncode, done.stdout, done.stderr)


class WebPage(unittest.TestCase):
    def board(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        return root

    def test_without_line_9_the_run_writes_todays_files_and_no_other(self):
        plain = self.board()
        empty = self.board()
        config = empty / "KORVEL" / "KORVEL.1"
        config.write_bytes(config.read_bytes() + b"\r\n")  # an empty line 9
        runs = [e2e.run_korvel(root / "KORVEL", "KORVEL.1") for root in (plain, empty)]
        for run in runs:
            self.assertEqual(run.returncode, 0, run)
        self.assertEqual(runs[0].screen, runs[1].screen)
        after = [e2e.snapshot(root) for root in (plain, empty)]
        del after[0]["KORVEL/KORVEL.1"], after[1]["KORVEL/KORVEL.1"]
        self.assertEqual(after[0], after[1])

    def test_a_run_and_a_bulletins_run_write_the_page_after_the_bulletins(self):
        plain = self.board()
        root = self.board()
        www = e2e.new_scratch(self) / "www"
        www.mkdir()
        page = www / "doors.html"
        set_page_line(root, 1, page)
        for args in (["KORVEL.1"], ["--bulletins", "KORVEL.1"]):
            with self.subTest(args=args):
                page.write_bytes(OLD_PAGE)
                expected = e2e.run_korvel(plain / "KORVEL", *args)
                run = e2e.run_korvel(root / "KORVEL", *args)
                self.assertEqual(run.returncode, 0, run)
                e2e.check_failure_line(self, run, "")
                self.assertEqual(bulletins(root), bulletins(plain))
                written = page.read_bytes()
                self.assertNotEqual(written, OLD_PAGE)
                self.assertTrue(written.startswith(b"<!DOCTYPE html>"), written[:80])
                self.assertEqual(names_in(www), ["doors.html"])
                # The summary names the page after the bulletins; the rest as without it.
                self.assertEqual(run.lines()[-1], "Written: " + e2e.host_path(page), run)
                self.assertEqual(run.lines()[:-1], expected.lines())
                if not e2e.runs_windows_host():
                    self.assertEqual(page.stat().st_mode & 0o777, 0o644 & ~current_umask())

    def failure_cases(self):
        """(name, how to make the page unwritable in the scratch folder `www` with the page
        path `page`: gives the words that start korvel, or None to run it plainly; the part of
        the standard error line's path; the reason)."""
        cases = [
            ("no directory", lambda root, www, page: (shutil.rmtree(www), None)[1],
             "www", "Path not found" if e2e.runs_windows_host() else e2e.host_reason_missing()),
            ("a directory in its place",
             lambda root, www, page: (page.unlink(), page.mkdir(), None)[2],
             "doors.html", "a directory, not a file"),
        ]
        if e2e.runs_windows_host():
            return cases
        return cases + [
            ("a symbolic link in its place",
             lambda root, www, page: (page.unlink(), page.symlink_to(www / "other.html"),
                                      None)[2], "doors.html", "a symbolic link"),
            ("a full disk",
             lambda root, www, page: ("inject", "write", errno.ENOSPC),
             "doors.html", "No space left on device"),
            ("a sync that fails",
             lambda root, www, page: ("inject", "sync", errno.EIO),
             "doors.html", "Input/output error"),
            ("no right to create files in its directory",
             lambda root, www, page: ("nobody",), "www", "Permission denied"),
        ]

    def test_a_page_that_cannot_be_written_ends_the_run_keeping_the_old_page(self):
        for name, spoil, named, reason in self.failure_cases():
            with self.subTest(name):
                if name.startswith("no right") and os.geteuid() != 0:
                    continue  # runs korvel as another user, which needs root
                plain = self.board()
                root = self.board()
                www = e2e.new_scratch(self) / "www"
                www.mkdir()
                page = www / "doors.html"
                page.write_bytes(OLD_PAGE)
                set_page_line(root, 1, page)
                how = spoil(root, www, page)
                before = e2e.snapshot(www.parent)
                if how is None:
                    run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
                elif how[0] == "inject":
                    run = run_injected(root / "KORVEL", www, how[1], how[2], "KORVEL.1")
                else:
                    os.chmod(www.parent, 0o755)
                    run = run_as_nobody(root, "KORVEL.1")
                clean = e2e.run_korvel(plain / "KORVEL", "KORVEL.1")
                self.assertEqual(run.returncode, 1, run)
                self.assertIn("The following file error was reported:", run.screen)
                self.assertIn(MESSAGE, run.screen)
                e2e.check_failure_line(self, run, MESSAGE)
                line = run.stderr.splitlines()[0]
                self.assertIn(named, line.split(MESSAGE, 1)[1], run)
                self.assertIn(reason, line, run)
                # The old page as it was, nothing beside it, and the bulletins written.
                self.assertEqual(e2e.snapshot(www.parent), before)
                self.assertEqual(bulletins(root), bulletins(plain))
                self.assertEqual(clean.returncode, 0, clean)

    def test_a_reader_in_a_loop_reads_the_old_page_or_the_new_one_whole(self):
        root = self.board()
        www = e2e.new_scratch(self) / "www"
        www.mkdir()
        page = www / "doors.html"
        # An old page far larger than the new one, so that a page written in place would be
        # read as a mix of the two.
        old = OLD_PAGE + b"<!-- " + b"x" * (4 << 20) + b" -->\n"
        page.write_bytes(old)
        set_page_line(root, 1, page)
        stop = www.parent / "stop"
        seen = www.parent / "seen"
        reader = subprocess.Popen([sys.executable, "-c", READER, str(page), str(stop),
                                   str(seen)])
        try:
            e2e.wait_until(seen.exists, "the reader's first read")
            for _ in range(4):
                run = e2e.run_korvel(root / "KORVEL", "--bulletins", "KORVEL.1")
                self.assertEqual(run.returncode, 0, run)
        finally:
            stop.write_bytes(b"")
            reader.wait(timeout=60)
        new = page.read_bytes()
        self.assertEqual(reader.returncode, 0)
        reads = {}
        for digest in seen.read_text().split():
            reads[digest] = reads.get(digest, 0) + 1
        known = {hashlib.sha256(old).hexdigest(), hashlib.sha256(new).hexdigest()}
        self.assertTrue(set(reads) <= known, "a read that is neither page: %r" % reads)
        self.assertEqual(names_in(www), ["doors.html"])

    def test_nodes_writing_the_page_at_the_same_moment_each_leave_a_whole_page(self):
        root = self.board()
        www = e2e.new_scratch(self) / "www"
        www.mkdir()
        page = www / "doors.html"
        for node in (1, 2):
            set_page_line(root, node, page)
        # Each node's page alone.
        pages = set()
        for node in (1, 2):
            run = e2e.run_korvel(root / "KORVEL", "--bulletins", "KORVEL.%d" % node)
            self.assertEqual(run.returncode, 0, run)
            pages.add(page.read_bytes())
        for attempt in range(3):
            runs = [subprocess.Popen(e2e.faked_korvel_command("--bulletins", "KORVEL.%d" % node),
                                     cwd=str(root / "KORVEL"), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=e2e.child_environment()) for node in (1, 2, 1, 2)]
            for run in runs:
                out, err = run.communicate(timeout=120)
                self.assertEqual(run.returncode, 0, (out, err))
            self.assertIn(page.read_bytes(), pages, "after %d" % attempt)
            self.assertEqual(names_in(www), ["doors.html"])


class CheckOfThePage(unittest.TestCase):
    def test_the_check_reports_line_9_and_says_what_a_run_does_with_it(self):
        cases = [("a page there", lambda www, page: None, "ok web page:",
                  "a run replaces it whole by a new file made in", 0),
                 ("no page yet", lambda www, page: page.unlink(), "ok web page:",
                  "a run makes it whole as a new file in", 0),
                 ("no directory", lambda www, page: shutil.rmtree(www), "error web page:",
                  "a run must write it whole in its directory", 1),
                 ("a directory in its place", lambda www, page: (page.unlink(), page.mkdir()),
                  "error web page:", "a run must find a plain file there, or nothing", 1)]
        if not e2e.runs_windows_host():
            cases.append(("a symbolic link in its place",
                          lambda www, page: (page.unlink(), page.symlink_to(www / "x.html")),
                          "error web page:", "a run refuses it: a symbolic link", 1))
            # The check finds names in any case, as a DOS name is found; a run takes line 9
            # as written.
            cases.append(("its directory spelled in another case",
                          lambda www, page: www.rename(www.parent / "WWW"),
                          "error web page:", "whose directory is not there under that spelling",
                          1))
        for name, spoil, start, words, code in cases:
            with self.subTest(name):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                www = e2e.new_scratch(self) / "www"
                www.mkdir()
                page = www / "doors.html"
                page.write_bytes(OLD_PAGE)
                set_page_line(root, 1, page)
                spoil(www, page)
                check = e2e.run_korvel(root / "KORVEL", "--check", "KORVEL.1")
                self.assertEqual(check.returncode, code, check)
                lines = check.lines()
                self.assertIn('ok config line 9: "%s" = the report\'s web page'
                              % e2e.host_path(page), check.screen)
                line = [line for line in lines if line.startswith(start)]
                self.assertTrue(line and words in line[0], check)
                result = lines[-1]
                if code == 0:
                    self.assertIn("write both bulletins and the web page", result)
                else:
                    self.assertIn('the file error screen with "%s"' % MESSAGE, result)
                # The run meets the page as the check says.
                run = e2e.run_korvel(root / "KORVEL", "KORVEL.1")
                self.assertEqual(run.returncode, code, run)
                self.assertEqual(MESSAGE in run.screen, code == 1, run)

    def test_a_board_without_line_9_gets_no_line_about_it(self):
        root = e2e.new_scratch(self)
        e2e.make_board(root)
        check = e2e.run_korvel(root / "KORVEL", "--check", "KORVEL.1")
        self.assertNotIn("line 9", check.screen)
        self.assertNotIn("web page", check.screen)


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


# The reader: reads the page whole, again and again, until the stop file is there, and writes
# each read's digest to the seen file (made at the first read).
READER = r"""
import hashlib, os, sys
page, stop, seen = sys.argv[1:4]
with open(seen, "w") as out:
    while True:
        with open(page, "rb") as f:
            out.write(hashlib.sha256(f.read()).hexdigest() + "\n")
        out.flush()
        if os.path.exists(stop):
            break
"""


if __name__ == "__main__":
    e2e.main()
