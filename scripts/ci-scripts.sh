#!/usr/bin/env bash
# CI for the build scripts, in a throwaway copy of the source tree:
#   - scripts/run-tests.sh on a build directory that an install step left configured another
#     way (Unix Makefiles, the tests turned off, old test programs from an earlier build) builds
#     the current tests and runs them: a failing test added to the sources makes it fail, and
#     the run counts every other test passed; with that test gone again it passes, one test less;
#   - scripts/run-sample.sh runs the sample board on a build/ configured the same other way;
#   - on a machine without CMake, g++, Python 3 or a build tool, both scripts ask apt-get for
#     them (on a PATH that lacks them, with apt-get and sudo standing in).
#   scripts/ci-scripts.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-env.sh
fail() { echo "ci-scripts: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

korvel_need_commands cmake:cmake g++:g++ make:make ninja:ninja-build python3:python3
korvel_install_missing

scratch=$(mktemp -d /tmp/korvel-ci-scripts-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/src
mkdir "$tree"
tar -cf - --exclude-vcs --anchored --exclude='./build*' --exclude=./out . | tar -xf - -C "$tree"
cd "$tree"
jobs=$(nproc)

step "the install step's build directory: Unix Makefiles, tests built once, then turned off"
other=build-release
cmake -S . -B "$other" -G "Unix Makefiles" >/dev/null
cmake --build "$other" --parallel "$jobs" >/dev/null
cmake -S . -B "$other" -DKORVEL_TESTS=OFF >/dev/null
[ "$(korvel_cached "$other" KORVEL_TESTS)" = OFF ] || fail "$other was not configured tests off"

# The test counts of one run: "N% tests passed, F tests failed out of T" gives F and T.
counts() { sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$1"; }

step "run-tests.sh on it, with a failing test added"
planted=tests/app/planted_failure_test.cpp
cat >"$planted" <<'TEST'
#include <gtest/gtest.h>
TEST(PlantedFailure, FailsOnPurpose) { FAIL() << "planted by scripts/ci-scripts.sh"; }
TEST

if scripts/run-tests.sh "$other" >"$scratch/planted.log" 2>&1; then
  cat "$scratch/planted.log"
  fail "run-tests.sh passed with a failing test in the sources"
fi
read -r failed total <<<"$(counts "$scratch/planted.log")"
[ -n "$total" ] || { tail -40 "$scratch/planted.log"; fail "run-tests.sh ran no tests"; }
grep -q "PlantedFailure.FailsOnPurpose (Failed)" "$scratch/planted.log" ||
  { tail -40 "$scratch/planted.log"; fail "the planted test did not fail"; }
[ "$failed" = 1 ] || { tail -40 "$scratch/planted.log"; fail "$failed tests failed, not 1"; }
[ "$(korvel_cached "$other" CMAKE_GENERATOR)" = "Unix Makefiles" ] ||
  fail "run-tests.sh changed the generator of $other"
echo "1 of $total tests failed: the planted one"

step "run-tests.sh on it again, the failing test removed"
rm "$planted"
scripts/run-tests.sh "$other" >"$scratch/clean.log" 2>&1 ||
  { tail -40 "$scratch/clean.log"; fail "run-tests.sh failed without the planted test"; }
read -r failed now <<<"$(counts "$scratch/clean.log")"
[ "$failed" = 0 ] && [ "$now" = $((total - 1)) ] ||
  fail "$failed of $now tests failed; expected 0 of $((total - 1))"
echo "all $now tests passed"

step "run-sample.sh on a build/ configured with Unix Makefiles and the tests off"
cmake -S . -B build -G "Unix Makefiles" -DKORVEL_TESTS=OFF >/dev/null
scripts/run-sample.sh "$scratch/board" >"$scratch/sample.log" 2>&1 ||
  { cat "$scratch/sample.log"; fail "run-sample.sh failed"; }
grep -q "Door Usage Report" "$scratch/sample.log" ||
  { cat "$scratch/sample.log"; fail "run-sample.sh showed no bulletin"; }
[ "$(korvel_cached build KORVEL_TESTS)" = OFF ] || fail "run-sample.sh turned the tests of build/ on"

step "a machine without the tools: what the scripts ask apt-get for"
bin=$scratch/bin
mkdir "$bin"
for tool in bash dirname id; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
# apt-get notes what it is asked and refuses to install, so the script stops there.
printf '#!/bin/sh\necho "apt-get $*" >>"%s"\n[ "$1" != install ]\n' "$scratch/apt.log" >"$bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo"
chmod +x "$bin/apt-get" "$bin/sudo"
asked() { # SCRIPT PACKAGE...: the packages that SCRIPT must ask for
  local script=$1 package
  shift
  rm -rf build "$scratch/apt.log"
  PATH=$bin "$bin/bash" "$script" "$scratch/board-$RANDOM" >"$scratch/asked.log" 2>&1 &&
    fail "$script went on without its tools"
  grep -q "^apt-get update" "$scratch/apt.log" 2>/dev/null ||
    { cat "$scratch/asked.log"; fail "$script did not ask apt-get at all"; }
  for package in "$@"; do
    grep -q "^apt-get install .* $package\( \|$\)" "$scratch/apt.log" ||
      fail "$script did not ask for $package: $(cat "$scratch/apt.log")"
  done
}
asked scripts/run-sample.sh cmake g++ python3 make
asked scripts/run-tests.sh cmake g++ tmux faketime ansilove make
echo "ci-scripts: the scripts build and run what the sources hold, whatever the build directory"
