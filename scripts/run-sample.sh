#!/usr/bin/env bash
# Builds korvel, writes the sample two-node board into a scratch folder, runs node 1 after
# its caller, lets the next caller call node 2 and runs node 2, then shows the ASCII bulletin.
#   scripts/run-sample.sh [DIR]        (DIR defaults to a new folder under /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" >/dev/null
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
