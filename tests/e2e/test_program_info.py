#!/usr/bin/env python3
"""`korvel --help`, `-h` and `--version`: plain text on standard output, exit code 0, no
screen and no wait; the version is the project's (CMakeLists.txt). Any other command line still
gets the usage screen."""
import re
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

TITLE = "Zelkor Door Usage Bulletin Generator v. 3.0"


def project_version():
    text = (e2e.REPO / "CMakeLists.txt").read_text()
    return re.search(r"project\(korvel VERSION (\S+)", text).group(1)


def run(*args, cwd=None):
    done = subprocess.run(e2e.korvel_command() + list(args), cwd=cwd, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=e2e.child_environment(), timeout=60)
    return e2e.Run(done.returncode, done.stdout, done.stderr)


class ProgramInfo(unittest.TestCase):
    def test_version_is_the_projects_beside_the_banner_title(self):
        answer = run("--version")
        self.assertEqual(0, answer.returncode, answer)
        self.assertEqual("korvel %s (%s)\n" % (project_version(), TITLE), answer.screen)
        self.assertEqual("", answer.stderr)

    def test_help_and_its_short_form_give_the_same_plain_text(self):
        help_text = run("--help")
        self.assertEqual(0, help_text.returncode, help_text)
        self.assertEqual(help_text.screen, run("-h").screen)
        self.assertEqual("", help_text.stderr)
        self.assertTrue(help_text.screen.isascii())
        self.assertNotIn("\x1b", help_text.screen)
        self.assertNotIn("Press any key", help_text.screen)
        for command in ("korvel <ConfigFile>", "korvel --check <ConfigFile>...",
                        "korvel --help, korvel -h", "korvel --version"):
            self.assertIn("  %s\n" % command, help_text.screen)

    def test_the_answers_write_no_file(self):
        folder = e2e.new_scratch(self)
        for argument in ("--help", "-h", "--version"):
            self.assertEqual(0, run(argument, cwd=folder).returncode)
        self.assertEqual({}, e2e.snapshot(folder))

    def test_any_other_command_line_gets_the_usage_screen(self):
        folder = e2e.new_scratch(self)
        for args in (["--help", "KORVEL.1"], ["--HELP"], ["-v"], ["--version="]):
            with self.subTest(args=args):
                usage = run(*args, cwd=folder)
                self.assertEqual(1, usage.returncode, usage)
                self.assertIn("Please check your command line....Program Usage is as follows:",
                              usage.lines(), usage)


if __name__ == "__main__":
    e2e.main()
