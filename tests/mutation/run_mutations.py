#!/usr/bin/python3
"""Mutation test: every rule in mutations.txt must be held by a test.

Each edit of the list changes one line of the sources. The tree is copied once and built once
(Ninja), then for each edit in turn: the edit is applied to the copy, the copy rebuilt (only what
the edited file touches), the tests the edit names run first and, when none of them failed, every
other test; the edit is then taken back. An edit that some test fails on is caught.

The run fails (exit code 1) when an edit no longer applies to the sources (its text is not found
exactly once in its file), when its test pattern names no test, when an edited tree does not
build, or when an edit passes every test: a rule no test holds.

  /usr/bin/python3 tests/mutation/run_mutations.py [--jobs N] [--work DIR] [--only TEXT]
  /usr/bin/python3 tests/mutation/run_mutations.py --verify   (only that every edit applies)
"""

import argparse
import dataclasses
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
LIST = os.path.join(HERE, "mutations.txt")
KEYS = ("file", "find", "replace", "tests", "why")
# Tests that no edit of a rule may be caught by: the house style of the sources.
NEVER_RUN = "^format$"


@dataclasses.dataclass
class Edit:
    number: int
    line: int  # where it stands in the list
    file: str
    find: str
    replace: str
    tests: str
    why: str

    def name(self):
        return f"#{self.number} {self.file}: {self.why}"


def parse_list(path):
    """The edits of the list: blocks of "key: value" lines, a blank line between two."""
    edits, errors, block, start = [], [], {}, 0

    def finish():
        if not block:
            return
        missing = [k for k in KEYS if k not in block]
        if missing:
            errors.append(f"{path}:{start}: missing {', '.join(missing)}")
        else:
            edits.append(Edit(len(edits) + 1, start, **block))

    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.startswith("#"):
                continue
            if not line.strip():
                finish()
                block = {}
                continue
            key, sep, value = line.partition(": ")
            if not sep or key not in KEYS:
                errors.append(f"{path}:{number}: not a 'key: value' line of {', '.join(KEYS)}")
                continue
            if key in block:
                errors.append(f"{path}:{number}: {key} given twice")
            if not block:
                start = number
            block[key] = value
    finish()
    return edits, errors


def check_applies(tree, edit):
    """None when the edit's text stands exactly once in its file, else what is wrong."""
    path = os.path.join(tree, edit.file)
    if not os.path.isfile(path):
        return f"{edit.file} does not exist"
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    count = text.count(edit.find)
    if count != 1:
        return f"its text is found {count} times in {edit.file}, not once: {edit.find!r}"
    if edit.find == edit.replace:
        return "its replacement is its text"
    return None


def source_files(tree):
    """The files of the tree as git knows them (tracked and new, not ignored), else all."""
    try:
        out = subprocess.run(["git", "-C", tree, "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], check=True, capture_output=True).stdout
        return [p for p in out.decode().split("\0") if p]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for root, dirs, names in os.walk(tree):
            dirs[:] = [d for d in dirs if d != ".git" and not d.startswith("build")]
            files += [os.path.relpath(os.path.join(root, n), tree) for n in names]
        return files


def same_file(a, b):
    if os.path.islink(a) or os.path.islink(b) or not os.path.isfile(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def copy_tree(tree, target):
    """The sources into target. A file that differs from the copy already there gets a new
    time, so that a build left by an earlier run (an edit still in one of its objects) is
    brought up to date; a file that is the same keeps its time and is not built again."""
    wanted = set()
    for rel in source_files(tree):
        src = os.path.join(tree, rel)
        if not os.path.lexists(src):
            continue  # deleted in the work tree
        wanted.add(rel)
        dst = os.path.join(target, rel)
        if same_file(src, dst):
            continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if os.path.lexists(dst):
            os.remove(dst)
        if os.path.islink(src):
            os.symlink(os.readlink(src), dst)
        else:
            shutil.copyfile(src, dst)
            shutil.copymode(src, dst)
    for root, _, names in os.walk(target):
        for name in names:
            path = os.path.join(root, name)
            if os.path.relpath(path, target) not in wanted:
                os.remove(path)


def run(cmd, log=None, **kw):
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace", **kw)
    if log is not None:
        log.write(f"$ {' '.join(cmd)}\n{result.stdout}\n")
        log.flush()
    return result


def ctest(build, jobs, args, log):
    return run(["ctest", "--test-dir", build, "--parallel", str(jobs), "--output-on-failure",
                "--stop-on-failure", "--no-tests=error"] + args, log)


def failed_tests(output):
    """The tests that a ctest run reports failed."""
    names = re.findall(r"^\s*\d+/\d+ Test\s+#\d+: (\S+) \.+\**(?:Failed|Exception|Timeout|"
                       r"Subprocess|Child)", output, re.M)
    return names or ["(ctest failed: " + (output.strip().splitlines() or ["no output"])[-1] + ")"]


def test_names(build, pattern, exclude):
    args = ["ctest", "--test-dir", build, "-N"]
    if pattern:
        args += ["-R", pattern]
    args += ["-E", exclude]
    out = run(args).stdout
    return re.findall(r"Test\s+#\d+: (\S+)", out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="build and test jobs (default: every core)")
    parser.add_argument("--work", help="directory for the copy and its build (kept); "
                        "default a fresh temporary one, removed at the end")
    parser.add_argument("--list", default=LIST, help="the list of edits")
    parser.add_argument("--only", help="only the edits whose file or rule this regular "
                        "expression finds")
    parser.add_argument("--verify", action="store_true",
                        help="only check that every edit applies to the sources")
    parser.add_argument("--no-baseline", action="store_true",
                        help="skip the run of the named tests on the unedited copy")
    opts = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)

    edits, errors = parse_list(opts.list)
    for edit in edits:
        why = check_applies(SOURCE, edit)
        if why:
            errors.append(f"{opts.list}:{edit.line}: {edit.name()}: {why}")
    if not edits:
        errors.append(f"{opts.list}: no edit")
    if errors:
        print("The list of edits does not fit the sources:", *errors, sep="\n  ")
        return 1
    if opts.only:
        edits = [e for e in edits if re.search(opts.only, f"{e.file}: {e.why}")]
    print(f"{len(edits)} edits apply to the sources")
    if opts.verify:
        return 0

    started = time.monotonic()
    work = opts.work or tempfile.mkdtemp(prefix="korvel-mutants-")
    tree = os.path.join(work, "tree")
    build = os.path.join(work, "build")
    os.makedirs(work, exist_ok=True)
    log = open(os.path.join(work, "mutants.log"), "w", encoding="utf-8")
    try:
        copy_tree(SOURCE, tree)
        # A run that was stopped with an edit applied: that file is built again.
        pending = os.path.join(work, "pending-edit")
        if os.path.exists(pending):
            with open(pending, encoding="utf-8") as f:
                left = os.path.join(tree, f.read())
            if os.path.exists(left):
                os.utime(left)
            os.remove(pending)
        configure = run(["cmake", "-S", tree, "-B", build, "-G", "Ninja", "-DKORVEL_WERROR=ON",
                         "-DKORVEL_TESTS=ON"], log)
        built = configure.returncode == 0 and run(
            ["cmake", "--build", build, "--parallel", str(opts.jobs)], log).returncode == 0
        if not built:
            print(f"The unedited copy does not build: see {log.name}")
            return 1
        print(f"copy built in {time.monotonic() - started:.0f} s")

        for edit in edits:
            if not test_names(build, edit.tests, NEVER_RUN):
                errors.append(f"{edit.name()}: its tests {edit.tests!r} name no test")
        if errors:
            print(*errors, sep="\n")
            return 1
        if not opts.no_baseline:
            # Alternation binds loosest: "A|B" is the union of any two patterns, and CMake's
            # regular expressions take few groups.
            every = "|".join(dict.fromkeys(e.tests for e in edits))
            t = time.monotonic()
            base = ctest(build, opts.jobs, ["-R", every, "-E", NEVER_RUN], log)
            if base.returncode != 0:
                print("The unedited copy fails its tests:", ", ".join(failed_tests(base.stdout)))
                return 1
            print(f"the named tests pass on the unedited copy ({time.monotonic() - t:.0f} s)")

        survivors = []
        for edit in edits:
            t = time.monotonic()
            path = os.path.join(tree, edit.file)
            with open(path, encoding="utf-8", newline="") as f:
                original = f.read()
            with open(pending, "w", encoding="utf-8") as f:
                f.write(edit.file)
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(original.replace(edit.find, edit.replace, 1))
            try:
                log.write(f"=== {edit.name()}\n")
                if run(["cmake", "--build", build, "--parallel", str(opts.jobs)],
                       log).returncode != 0:
                    errors.append(f"{edit.name()}: the edited tree does not build")
                    print(f"{edit.name()}: DOES NOT BUILD")
                    continue
                first = ctest(build, opts.jobs, ["-R", edit.tests, "-E", NEVER_RUN], log)
                stage = "named"
                result = first
                if first.returncode == 0:
                    stage = "rest"
                    result = ctest(build, opts.jobs, ["-E", f"{edit.tests}|{NEVER_RUN}"], log)
                took = time.monotonic() - t
                if result.returncode == 0:
                    survivors.append(edit)
                    print(f"{edit.name()}: SURVIVED every test ({took:.0f} s)")
                else:
                    caught = ", ".join(failed_tests(result.stdout))
                    print(f"{edit.name()}: caught by {caught}"
                          f"{' (not by its named tests)' if stage == 'rest' else ''} ({took:.0f} s)")
            finally:
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(original)
                os.remove(pending)

        print(f"{len(edits)} edits in {time.monotonic() - started:.0f} s; "
              f"{len(survivors)} survived, {len(errors)} did not build")
        for edit in survivors:
            print(f"  survived: {edit.name()}\n    {edit.find!r} -> {edit.replace!r}")
        for error in errors:
            print(f"  {error}")
        return 1 if survivors or errors else 0
    finally:
        log.close()
        if not opts.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
