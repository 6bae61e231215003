#!/usr/bin/env bash
# Builds korvel, writes the sample two-node board into a scratch folder, runs node 1 after
# its caller, lets the next caller call node 2 and runs node 2, then shows the ASCII bulletin.
#   scripts/run-sample.sh [DIR]        (DIR defaults to a new folder under /tmp)
# Installs CMake, g++ and Python 3 from Debian when they are missing. The program is built in
# build/, with the settings and the generator that it already has there; a new build/ leaves
# the tests out (scripts/run-tests.sh puts them in).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
. scripts/lib/build-env.sh

korvel_need_commands cmake:cmake g++:g++ python3:python3 iconv:libc-bin
settings=()
tests=$(korvel_cached build KORVEL_TESTS)
if [ ! -f build/CMakeCache.txt ]; then
  settings=(-DKORVEL_TESTS=OFF)
elif [[ ${tests^^} =~ ^(ON|1|TRUE|YES|Y)$ ]]; then
  # Configuring build/ again looks for GoogleTest.
  korvel_need libgtest-dev test -e /usr/include/gtest/gtest.h
fi
korvel_choose_generator build
korvel_install_missing
korvel_configure build "${settings[@]}" >/dev/null
cmake --build build --target korvel --parallel "$(nproc)"

board=${1:-$(mktemp -d /tmp/korvel-sample-XXXXXX)}
python3 sample/make_board.py "$board"
cd "$board/KORVEL"

echo "== node 1: korvel KORVEL.1"
"$top/build/korvel" KORVEL.1 </dev/null
python3 "$top/sample/make_board.py" "$board" --next-call
echo "== node 2: korvel KORVEL.2"
"$top/build/korvel" KORVEL.2 </dev/null

echo "== $board/BBS/NODE2/DISPLAY/DOORS.BBS"
iconv -f CP437 -t UTF-8 "$board/BBS/NODE2/DISPLAY/DOORS.BBS" | tr -d '\r'
