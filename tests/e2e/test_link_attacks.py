#!/usr/bin/env python3
"""A user who may write the board's directories (a node's user, or a door program running as
one) cannot make another user's run write, or read, anywhere else: a symbolic link of theirs
put where a directory of the board belongs is followed only to what they own themselves. Each
attack leaves a copy of the directory it replaces outside the board, owned by root, by the
victim (the user who runs korvel) or by the attacker, and puts the attacker's link in its
place; after the run, no file of root's or of the victim's outside the board has changed.
Runs as root; the victims are root and another user (setpriv)."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import korvel_e2e as e2e  # noqa: E402

VICTIM = 65533
ATTACKER = 65534
ROOT = 0

# The directory replaced by a link, the node whose run goes through it, and the name the link
# takes (the directory's own, or another spelling that the run finds regardless of case).
PLACES = [
    ("BBS/DISPLAY", 1, "BBS/DISPLAY"),              # node 1 shows the board's display directory
    ("BBS/DISPLAY", 1, "BBS/display"),
    ("BBS/NODE2/DISPLAY", 2, "BBS/NODE2/DISPLAY"),  # node 2 its own (display word 1)
    ("BBS/MWORK", 1, "BBS/MWORK"),                  # the caller log
    ("BBS/NODE1/NWORK", 1, "BBS/NODE1/NWORK"),      # the menus
    ("BBS/NODE1", 1, "BBS/NODE1"),                  # NODE.DAT, SYSDAT2.DAT and the menus
    ("BBS", 1, "BBS"),                              # the board's root
]


def chown_tree(path, user):
    for folder, dirs, files in os.walk(path):
        os.lchown(folder, user, user)
        for name in dirs + files:
            os.lchown(os.path.join(folder, name), user, user)


def digests(root):
    return e2e.snapshot(root) if root.exists() else {}


class LinkAttacks(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("gives files to other users, which needs root")
        if e2e.runs_windows_host():
            self.skipTest("the link rule is the Linux host's")
        e2e.require_tool("setpriv", "util-linux")

    def scratch(self):
        root = e2e.new_scratch(self)
        root.chmod(0o755)  # the victim must reach the board
        return root

    def board(self, root, victim):
        e2e.make_board(root)
        e2e.add_next_call(root)  # a call whose doors a run counts
        if victim != ROOT:
            chown_tree(root, victim)
        program = root / "program" / e2e.korvel().name
        program.parent.mkdir(mode=0o755)
        shutil.copy2(e2e.korvel(), program)
        program.chmod(0o755)
        return program

    def run_as(self, user, program, cwd, *args):
        command = e2e.faked_clock() + list(e2e.KORVEL_PREFIX) + [str(program)] + list(args)
        if user != ROOT:
            command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user,
                       "--clear-groups"] + command
        with tempfile.TemporaryFile() as key:
            key.write(b"x")
            key.seek(0)
            done = subprocess.run(command, cwd=str(cwd), stdin=key, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=e2e.child_environment(),
                                  timeout=120)
        return e2e.Run(done.returncode, done.stdout, done.stderr)

    def plant(self, root, outside, place, owner, link_name):
        """Moves the board's directory `place` to a copy outside the board owned by `owner`
        and puts the attacker's link to it at `link_name`."""
        real = root / place
        copy = outside / ("%s-%d" % (place.replace("/", "_"), owner))
        shutil.copytree(real, copy, symlinks=True)
        chown_tree(copy, owner)
        shutil.rmtree(real)
        link = root / link_name
        os.symlink(copy, link)
        os.lchown(link, ATTACKER, ATTACKER)
        return copy

    def test_a_link_in_a_directory_of_a_path_leads_only_where_its_owner_may_go(self):
        for victim in (VICTIM, ROOT):
            for place, node, link_name in PLACES:
                for owner in (ROOT, VICTIM, ATTACKER):
                    if victim == ROOT and owner == VICTIM:
                        continue
                    with self.subTest(victim=victim, link=link_name, target_owner=owner):
                        root = self.scratch()
                        program = self.board(root, victim)
                        outside = root / "outside"
                        outside.mkdir(mode=0o755)
                        copy = self.plant(root, outside, place, owner, link_name)
                        others = {p: digests(p) for p in outside.iterdir() if p != copy}
                        before = digests(copy)
                        run = self.run_as(victim, program, root / "KORVEL", "KORVEL.%d" % node)
                        after = digests(copy)
                        if owner == ATTACKER:
                            # The attacker's own files: the run may use them, as the
                            # attacker could have put any bytes there anyway.
                            continue
                        self.assertEqual(1, run.returncode, run)
                        self.assertEqual(before, after, run)
                        for path, was in others.items():
                            self.assertEqual(was, digests(path), run)
                        if victim != ROOT:
                            # A root run may be stopped sooner, by the board's owners.
                            self.assertIn(str(root / link_name) + ": a symbolic link owned "
                                          "by another user", run.stderr, run)

    def test_a_link_flipped_while_runs_go_on_never_leads_a_run_out(self):
        root = self.scratch()
        program = self.board(root, VICTIM)
        outside = root / "outside"
        outside.mkdir(mode=0o755)
        display = root / "BBS" / "DISPLAY"
        victims = shutil.copytree(display, outside / "victim")
        for name in ("DOORS.BBS", "DOORS.ANS"):
            (victims / name).write_bytes(b"the victim's own file\r\n")
        chown_tree(victims, VICTIM)
        before = digests(victims)
        # The real directory and the attacker's link, swapped into place in turn.
        real = root / "BBS" / "DISPLAY.real"
        display.rename(real)
        link = root / "BBS" / "DISPLAY.link"
        os.symlink(victims, link)
        os.lchown(link, ATTACKER, ATTACKER)
        spare = root / "BBS" / "DISPLAY.spare"
        os.symlink("DISPLAY.real", spare)
        stop = threading.Event()

        def flip():
            turn = 0
            while not stop.is_set():
                source = link if turn % 2 == 0 else spare
                tmp = root / "BBS" / "DISPLAY.next"
                if tmp.is_symlink():
                    tmp.unlink()
                os.symlink(os.readlink(source), tmp)
                os.lchown(tmp, ATTACKER if source == link else VICTIM,
                          ATTACKER if source == link else VICTIM)
                os.rename(tmp, display)
                turn += 1

        flipper = threading.Thread(target=flip)
        flipper.start()
        try:
            codes = [self.run_as(VICTIM, program, root / "KORVEL", "KORVEL.1").returncode
                     for _ in range(40)]
        finally:
            stop.set()
            flipper.join()
        self.assertEqual(before, digests(victims))
        self.assertTrue(set(codes) <= {0, 1}, codes)

    def test_the_check_never_quotes_a_file_behind_a_link_it_may_not_follow(self):
        root = self.scratch()
        program = self.board(root, ROOT)
        secret = root / "outside" / "shadow"
        secret.parent.mkdir(mode=0o700)
        secret.write_bytes(b"root:$6$secretsalt$hash:20228:0:99999:7:::\n")
        secret.chmod(0o600)
        log = root / "BBS" / "MWORK" / "CALLERS.LOG"
        log.unlink()
        os.symlink(secret, log)
        os.lchown(log, ATTACKER, ATTACKER)
        check = self.run_as(ROOT, program, root / "KORVEL", "--check", "KORVEL.1")
        self.assertEqual(1, check.returncode, check)
        self.assertNotIn("secretsalt", check.screen + check.stderr)
        self.assertIn("a run refuses to follow it", check.screen, check)
        run = self.run_as(ROOT, program, root / "KORVEL", "KORVEL.1")
        self.assertEqual(1, run.returncode, run)
        self.assertNotIn("secretsalt", run.screen + run.stderr)

    def test_another_users_hard_link_is_never_written(self):
        for name in ("KORVEL/KORVEL.DAT", "BBS/DISPLAY/DOORS.BBS"):
            with self.subTest(file=name):
                root = self.scratch()
                program = self.board(root, ROOT)
                e2e.run_korvel(root / "KORVEL", "--bulletins", "KORVEL.1")
                chown_tree(root / "BBS", VICTIM)
                chown_tree(root / "KORVEL", VICTIM)
                victim = root / "outside" / "file"
                victim.parent.mkdir(mode=0o755)
                shutil.copy(root / name, victim)
                os.chown(victim, ATTACKER, ATTACKER)
                victim.chmod(0o666)  # writable by anyone: only the rule keeps it whole
                (root / name).unlink()
                os.link(victim, root / name)
                before = victim.read_bytes()
                run = self.run_as(VICTIM, program, root / "KORVEL", "KORVEL.1")
                self.assertEqual(1, run.returncode, run)
                self.assertEqual(before, victim.read_bytes())
                self.assertIn("a hard link", run.stderr, run)

    def test_a_root_run_on_a_board_of_roots_still_counts(self):
        root = self.scratch()
        program = self.board(root, ROOT)
        data = root / "KORVEL" / "KORVEL.DAT"
        before = data.read_bytes()
        run = self.run_as(ROOT, program, root / "KORVEL", "KORVEL.1")
        self.assertEqual(0, run.returncode, run)
        self.assertNotEqual(before, data.read_bytes())


if __name__ == "__main__":
    e2e.main()
