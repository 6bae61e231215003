#!/usr/bin/env bash
# CI for the Windows host: cross-builds korvel.exe and its tests with mingw-w64 and runs them
# under wine: the unit tests, the end-to-end tests against the same expected files as the Linux
# build, the screens in tmux, and a mixed board of Linux and Windows nodes (for which the Linux
# build is made too, when it is not there yet). The wine prefix lives in the build tree; its
# server runs for the whole script and is stopped, and the prefix removed, however it ends.
#   scripts/ci-windows.sh [BUILDDIR]        (BUILDDIR defaults to build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
  g++-mingw-w64-x86-64 wine wine64 googletest \
  cmake ninja-build g++ libgtest-dev python3 tmux faketime python3-pyte </dev/null

dir=${1:-build-win}
export WINEPREFIX="$top/$dir/wineprefix"
export WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# The Linux build's program and probe, for the mixed board and the mixed hosts' tests.
cmake -S . -B build "${generator[@]}" >/dev/null
cmake --build build --target korvel node_probe --parallel "$jobs"

# Configuring makes the prefix (wineboot); the build already runs the tests under wine to
# list them, so the server starts before it.
cmake -S . -B "$dir" "${generator[@]}" --toolchain cmake/mingw-w64.cmake \
  -DKORVEL_LINUX_PROGRAM="$top/build/korvel" -DKORVEL_LINUX_PROBE="$top/build/tests/node_probe"
wineserver -k 2>/dev/null || true  # a server of this prefix left by an earlier run
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true  # the first start sets the prefix going
cmake --build "$dir" --parallel "$jobs"
# A test that fails is run once more: under load the emulator now and then fails to start a
# test program at all (it ends at once, having printed nothing). A real failure fails twice,
# and both runs are in the output.
ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --repeat until-pass:2
