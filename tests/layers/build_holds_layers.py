#!/usr/bin/env python3
"""The build holds the layers: a file of a lower layer that includes a higher layer's header
does not compile, for want of the header.

A copy of the tree (the program's sources and what configuring it reads; no tests, benchmarks
or fuzzers) is configured once with the tests off, by the same compiler (and toolchain file) as
the build that runs this test. Then, one at a time, a file of a layer gets an include as its
first line, and only that file's object is built:
  - a header of the layer just above it, for every layer but the top one, and a header of the
    check from the shared file access: the object must fail to build, the compiler saying that
    it found no such header;
  - the same file as it is, and a file of the check given a header of the shared file access:
    the object must build, so that a failure above is the include's and not the copy's.

    build_holds_layers.py --source ROOT --cxx COMPILER [--toolchain FILE] [--ninja NINJA]
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

# From the bottom up, as the build's KORVEL_LAYERS lists them.
LAYERS = ["platform", "share", "run", "bbs", "usage", "bulletin", "check", "app"]
# What configuring the program reads besides its sources, and what a copy leaves out.
LEFT_OUT = {"tests", "bench", "fuzz"}
# "No such file" as GCC and Clang word it, for the header named.
NOT_FOUND = "{header}(: No such file or directory|' file not found)"
SKIP = 77

ARGS = None


def copy_tree(source: pathlib.Path, target: pathlib.Path):
    for entry in sorted(source.iterdir()):
        if entry.name.startswith(".") or entry.name.startswith("build") or entry.name in LEFT_OUT:
            continue
        if entry.is_dir():
            if (entry / "CMakeCache.txt").exists():
                continue
            shutil.copytree(entry, target / entry.name, symlinks=True)
        else:
            shutil.copy2(entry, target / entry.name)


def first(folder: pathlib.Path, suffix: str) -> pathlib.Path:
    """The first file of a layer's own folder (not a host's) with the suffix, by name."""
    files = sorted(p for p in folder.glob("*" + suffix)
                   if not re.search(r"_(linux|win32)\.(cpp|h)$", p.name) and p.name != "main.cpp")
    if not files:
        raise AssertionError(f"no {suffix} file in {folder}")
    return files[0]


class BuildHoldsLayers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = pathlib.Path(tempfile.mkdtemp(prefix="korvel-layers-"))
        cls.tree = cls.scratch / "tree"
        cls.tree.mkdir()
        copy_tree(pathlib.Path(ARGS.source), cls.tree)
        cls.build = cls.scratch / "build"
        command = [ARGS.cmake, "-S", str(cls.tree), "-B", str(cls.build), "-G", "Ninja",
                   f"-DCMAKE_MAKE_PROGRAM={ARGS.ninja}", f"-DCMAKE_CXX_COMPILER={ARGS.cxx}",
                   "-DKORVEL_TESTS=OFF", "-DKORVEL_WERROR=ON"]
        if ARGS.toolchain:
            command.append(f"-DCMAKE_TOOLCHAIN_FILE={ARGS.toolchain}")
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
        if done.returncode != 0:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise AssertionError("the copy of the tree did not configure:\n" + done.stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def build_with(self, layer: str, include):
        """Builds the object of the layer's first source with the include (or none) planted as
        its first line; gives the build's exit code and output. The source is put back."""
        source = first(self.tree / "src" / layer, ".cpp")
        relative = source.relative_to(self.tree).as_posix()
        obj = self.build / self.object_of(layer, relative)
        original = source.read_bytes()
        source.chmod(source.stat().st_mode | 0o200)  # a tree checked out read-only
        try:
            if include:
                source.write_bytes(f'#include "{include}"\n'.encode() + original)
            if obj.exists():
                obj.unlink()
            done = subprocess.run([ARGS.ninja, "-C", str(self.build),
                                   obj.relative_to(self.build).as_posix()],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        finally:
            source.write_bytes(original)
        return done.returncode, done.stdout, relative

    def object_of(self, layer: str, relative: str) -> str:
        """The build's name for the object of a source (its suffix is the compiler's)."""
        if not hasattr(self, "objects"):
            done = subprocess.run([ARGS.ninja, "-C", str(self.build), "-t", "targets", "all"],
                                  stdout=subprocess.PIPE, text=True, check=True)
            type(self).objects = [line.split(":")[0] for line in done.stdout.splitlines()]
        stem = f"CMakeFiles/korvel_{layer}.dir/{relative}."
        found = [name for name in self.objects if name.startswith(stem)
                 and name[len(stem):] in ("o", "obj")]
        self.assertEqual(len(found), 1, f"the objects of {relative} in the build: {found}")
        return found[0]

    def header_of(self, layer: str) -> str:
        return first(self.tree / "src" / layer, ".h").relative_to(self.tree / "src").as_posix()

    def test_an_include_of_a_higher_layer_finds_no_header(self):
        cases = [(lower, self.header_of(higher)) for lower, higher in zip(LAYERS, LAYERS[1:])]
        board_check = self.tree / "src" / "check" / "board_check.h"
        if board_check.exists():
            cases.append(("share", "check/board_check.h"))
        for layer, header in cases:
            with self.subTest(layer=layer, header=header):
                code, output, source = self.build_with(layer, header)
                self.assertNotEqual(code, 0, f"{source} built with #include \"{header}\"")
                self.assertRegex(output, NOT_FOUND.format(header=re.escape(header)),
                                 f"{source} failed to build, but not for want of {header}")

    def test_an_include_of_the_own_or_a_lower_layer_builds(self):
        for layer, include in [("share", None), ("check", self.header_of("share"))]:
            with self.subTest(layer=layer, include=include):
                code, output, source = self.build_with(layer, include)
                self.assertEqual(code, 0, f"{source} did not build with #include \"{include}\":"
                                          f"\n{output}")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--cxx", required=True, help="the C++ compiler")
    parser.add_argument("--cmake", default=shutil.which("cmake") or "cmake")
    parser.add_argument("--ninja", default=shutil.which("ninja") or "")
    parser.add_argument("--toolchain", default="", help="a CMake toolchain file")
    ARGS, rest = parser.parse_known_args()
    if not ARGS.ninja or not os.access(ARGS.ninja, os.X_OK):
        print("skipped: no ninja to build one object with")
        return SKIP
    if ARGS.toolchain:
        ARGS.toolchain = str(pathlib.Path(ARGS.toolchain).resolve())
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
