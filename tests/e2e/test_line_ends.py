#!/usr/bin/env python3
"""Every line the program writes to a file or a pipe ends as the host's text files' lines do:
LF alone on Linux, CR LF on Windows (where a redirected transcript, report or error line is
read by the board's own tools and editors). Each case runs the program with standard output
and standard error pipes and looks at their bytes as they came."""
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402


def run_raw(cwd, *args):
    """Exit code, standard output and standard error, as bytes, of korvel with args in cwd; a
    byte on standard input ends an error screen's countdown at once."""
    with tempfile.TemporaryFile() as key:
        key.write(b"x")
        key.seek(0)
        done = subprocess.run(e2e.faked_korvel_command(*args), cwd=str(cwd), stdin=key,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=e2e.child_environment(), timeout=120)
    return done.returncode, done.stdout, done.stderr


def node_path_wrong(root):
    e2e.set_config_line(root, 1, 4, "..\\NOWHERE")


# name, board change, arguments, exit code, lines on standard output (at least), on standard
# error (exactly), and a text that standard output holds
CASES = [
    ("a complete run's transcript", None, ["KORVEL.1"], 0, 5, 0, "Log Processing Complete"),
    ("an error screen and its line", node_path_wrong, ["KORVEL.1"], 1, 2, 1,
     "Node Path is incorrect"),
    ("the check's report", None, ["--check", "KORVEL.1"], 0, 3, 0, "result: a run would"),
    ("the check's usage", None, ["--check"], 1, 1, 0, "usage: korvel --check"),
    ("the help", None, ["--help"], 0, 10, 0, "korvel --check <ConfigFile>"),
    ("the version", None, ["--version"], 0, 1, 0, "korvel "),
]


class LineEnds(unittest.TestCase):
    def assert_host_lines(self, output, count, exact, what):
        """`output` is `count` lines (at least, unless `exact`), each ended by the host's line
        end, and holds no other line end."""
        end = b"\r\n" if e2e.runs_windows_host() else b"\n"
        lines = output.split(end)
        self.assertEqual(b"", lines.pop(), "%s does not end with %r: %r" % (what, end, output))
        if exact:
            self.assertEqual(count, len(lines), "%s: %r" % (what, output))
        else:
            self.assertGreaterEqual(len(lines), count, "%s: %r" % (what, output))
        for line in lines:
            self.assertNotIn(b"\n", line, "%s has a line end other than %r: %r"
                             % (what, end, output))
            self.assertNotIn(b"\r", line, "%s has a line end other than %r: %r"
                             % (what, end, output))

    def test_each_line_ends_with_the_hosts_line_end(self):
        for name, prepare, args, code, out_lines, err_lines, shown in CASES:
            with self.subTest(output=name):
                root = e2e.new_scratch(self)
                e2e.make_board(root)
                if prepare:
                    prepare(root)
                returncode, stdout, stderr = run_raw(root / "KORVEL", *args)
                self.assertEqual(code, returncode, (stdout, stderr))
                self.assertIn(shown, stdout.decode("utf-8", "replace"))
                self.assert_host_lines(stdout, out_lines, False, "standard output")
                if err_lines:
                    self.assert_host_lines(stderr, err_lines, True, "standard error")
                else:
                    self.assertEqual(b"", stderr)


if __name__ == "__main__":
    e2e.main()
