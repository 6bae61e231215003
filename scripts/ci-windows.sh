#!/usr/bin/env bash
# CI for the Windows host: cross-builds korvel.exe and its tests with mingw-w64 and runs them
# under wine: the unit tests, the end-to-end tests against the same expected files as the Linux
# build, the screens in tmux, and a mixed board of Linux and Windows nodes (for which the Linux
# build is made too, when it is not there yet); then the zip that CPack makes: its files, the
# manual in it, and its example event batch file run by wine's cmd on a sample board. The wine
# prefix lives in the build tree; its server runs for the whole script and is stopped, and the
# prefix removed, however it ends.
#   scripts/ci-windows.sh [BUILDDIR]        (BUILDDIR defaults to build-win)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
. scripts/lib/build-env.sh

export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
  g++-mingw-w64-x86-64 wine wine64 googletest \
  cmake ninja-build g++ libgtest-dev python3 tmux faketime python3-pyte mandoc chromium \
  python3-pil </dev/null

dir=${1:-build-win}
export WINEPREFIX="$top/$dir/wineprefix"
export WINEDEBUG=-all
scratch=$(mktemp -d /tmp/korvel-ci-windows-XXXXXX)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$scratch"
}
trap cleanup EXIT

jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
# The Linux build's program and probe, for the mixed board and the mixed hosts' tests.
korvel_configure build >/dev/null
cmake --build build --target korvel node_probe --parallel "$jobs"

# Configuring makes the prefix (wineboot); the build already runs the tests under wine to
# list them, so the server starts before it.
korvel_configure "$dir" --toolchain cmake/mingw-w64.cmake \
  -DKORVEL_WERROR=ON -DKORVEL_LINUX_PROGRAM="$top/build/korvel" -DKORVEL_LINUX_PROBE="$top/build/tests/node_probe"
wineserver -k 2>/dev/null || true  # a server of this prefix left by an earlier run
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1 || true  # the first start sets the prefix going
cmake --build "$dir" --parallel "$jobs"
# A test that fails is run once more: under load the emulator now and then fails to start a
# test program at all (it ends at once, having printed nothing). A real failure fails twice,
# and both runs are in the output.
ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --repeat until-pass:2

fail() { echo "ci-windows: FAIL: $*" >&2; exit 1; }
echo "== the zip"
version=$(korvel_cached "$dir" CMAKE_PROJECT_VERSION)
rm -f "$dir"/korvel-*-windows-*.zip
(cd "$dir" && cpack -G ZIP >/dev/null)
zip=$dir/korvel-$version-windows-x64.zip
[ -f "$zip" ] || fail "cpack wrote no $zip"
# Its files, each once, in the folder of the zip's name; every text (all but the program and
# the picture) with CR LF line ends, as Windows text files have, and the sources' texts as they
# are but for that; the manual with the project's version, every section of the page and the
# page's Windows form.
python3 - "$zip" "$version" "$dir/korvel.1" "$scratch/zip" <<'PYTHON' || fail "the zip is not as it should be"
import html, os, re, sys, zipfile
zip_path, version, page, unpack = sys.argv[1:]
top = "korvel-%s-windows-x64/" % version
notes = sorted("docs/" + n for n in os.listdir("docs") if n.endswith(".md"))
expected = sorted(["EVENT.BAT", "LICENSE", "README.md", "docs/bulletin-ans.png",
                   "docs/bulletin-html.png", "korvel.exe", "korvel.html",
                   "sample/make_board.py"] + notes)
problems = []
with zipfile.ZipFile(zip_path) as archive:
    names = [n for n in archive.namelist() if not n.endswith("/")]
    outside = [n for n in names if not n.startswith(top)]
    files = sorted(n[len(top):] for n in names if n.startswith(top))
    if outside or files != expected:
        problems.append("files %s, expected %s under %s" % (outside + files, expected, top))
    binary = ("korvel.exe", "docs/bulletin-ans.png", "docs/bulletin-html.png")
    for name in files:
        if name in binary:
            continue
        text = archive.read(top + name)
        if (not text.endswith(b"\r\n") or text.count(b"\n") != text.count(b"\r\n")
                or text.count(b"\r") != text.count(b"\r\n")):
            problems.append("%s has a line end other than CR LF" % name)
        if name == "korvel.html":  # written at build time; looked at below
            continue
        source = "packaging/windows/EVENT.BAT" if name == "EVENT.BAT" else name
        if text != re.sub(rb"\r?\n", b"\r\n", open(source, "rb").read()):
            problems.append("the zip's %s is not the source's %s" % (name, source))
    manual = archive.read(top + "korvel.html").decode("utf-8")
    if "korvel " + version not in manual:
        problems.append("korvel.html does not carry version " + version)
    headings = [" ".join(html.unescape(re.sub(r"<[^>]*>", "", h)).split())
                for h in re.findall(r"<h1[^>]*>(.*?)</h1>", manual, re.S)]
    sections = [s.strip('"').replace(r"\-", "-")
                for s in re.findall(r"^\.SH (.*)$", open(page, encoding="utf-8").read(), re.M)]
    if headings != sections:
        problems.append("korvel.html has the sections %s, the page %s" % (headings, sections))
    # The Windows form of the page: Windows paths, input from NUL, EVENT.BAT, sharing on
    # Windows and with Linux nodes; none of the Linux page's words.
    text = html.unescape(re.sub(r"<[^>]*>", "", manual))
    for word in ("/dev/null", "umask", "/srv/bbs"):
        if word in text:
            problems.append("korvel.html speaks of %s" % word)
    for word in ("C:\\BBS\\KORVEL", "<NUL", "EVENT.BAT", "LockFileEx", "Linux nodes"):
        if word not in text:
            problems.append("korvel.html does not speak of %s" % word)
    archive.extractall(unpack)
for problem in problems:
    print("zip: " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PYTHON
unpacked=$scratch/zip/korvel-$version-windows-x64
echo "$zip: $(cd "$unpacked" && find . -type f | sort | tr "\n" " ")"

echo "== the zip's EVENT.BAT on a sample board, under wine's cmd"
board=$scratch/board
python3 sample/make_board.py "$board" >/dev/null
cp "$unpacked/korvel.exe" "$board/KORVEL/KORVEL.EXE"
# The example as shipped, but for the board's KORVEL directory.
python3 - "$unpacked/EVENT.BAT" "$board/EVENT.BAT" "$(winepath -w "$board/KORVEL")" <<'PYTHON'
import sys
source, target, folder = sys.argv[1:]
text = open(source, "rb").read().decode("ascii")
line = "set KORVELDIR=C:\\BBS\\KORVEL\r\n"
assert text.count(line) == 1, "EVENT.BAT does not set KORVELDIR to C:\\BBS\\KORVEL once"
open(target, "wb").write(text.replace(line, "set KORVELDIR=%s\r\n" % folder).encode("ascii"))
PYTHON
printf x >"$scratch/key"  # ends a countdown at once
event() { # NODE: runs the batch file for NODE, gives its exit code
  local code=0
  (cd "$board" && wine cmd /c EVENT.BAT "$1" <"$scratch/key" >"$scratch/event.out" 2>&1) || code=$?
  echo "$code"
}
log=$board/KORVEL/KORVEL.LOG
code=$(event 1)
[ "$code" = 0 ] || { cat "$scratch/event.out"; fail "EVENT.BAT 1 exited $code"; }
[ -s "$board/BBS/DISPLAY/DOORS.BBS" ] || fail "EVENT.BAT 1 wrote no bulletin"
[ ! -e "$log" ] || fail "EVENT.BAT 1 logged a complete run: $(cat "$log")"
# Without a node number, or without the node's configuration file, the batch file runs nothing:
# its own usage line, exit code 1, nothing logged.
for node in "" 9; do
  code=$(event "$node")
  [ "$code" = 1 ] || { cat "$scratch/event.out"; fail "EVENT.BAT '$node' exited $code, not 1"; }
  grep -q "^usage: EVENT.BAT <node>" "$scratch/event.out" ||
    fail "EVENT.BAT '$node' showed no usage line: $(cat "$scratch/event.out")"
  ! grep -q "Zelkor" "$scratch/event.out" || fail "EVENT.BAT '$node' ran korvel"
  [ ! -e "$log" ] || fail "EVENT.BAT '$node' logged: $(cat "$log")"
done
# Node 2 with a node path that holds no SYSDAT2.DAT: an error screen. Standard input is a
# pipe that stays open, which would hold korvel's countdown its minute: the batch file gives
# korvel NUL, so the run ends at once. Its log line has the date, the time and the exit code.
python3 - "$board/KORVEL/KORVEL.2" <<'PYTHON'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
lines[3] = b"..\\NOWHERE"
open(sys.argv[1], "wb").write(b"\r\n".join(lines))
PYTHON
mkfifo "$scratch/open-input"
sleep 300 >"$scratch/open-input" 2>/dev/null &  # the writer that keeps the pipe open
writer=$!
code=0
(cd "$board" && timeout 40 wine cmd /c EVENT.BAT 2 <"$scratch/open-input" >"$scratch/event.out" 2>&1) ||
  code=$?
kill "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
[ "$code" != 124 ] || fail "EVENT.BAT 2 waited for a key: korvel's input is not NUL"
[ "$code" = 1 ] || { cat "$scratch/event.out"; fail "EVENT.BAT 2 exited $code, not 1"; }
grep -qx "Node Path is incorrect"$'\r'"\\?" "$scratch/event.out" ||
  fail "EVENT.BAT 2 did not show the configuration error: $(cat "$scratch/event.out")"
[ "$(wc -l <"$log")" = 1 ] && grep -Eq \
  "^[^ ].*[0-9][/.-][0-9].* [0-9]{1,2}:[0-9]{2}.* node 2: KORVEL.EXE KORVEL.2 ended with exit code 1\\. korvel: Node Path is incorrect(: .*)?"$'\r'"?$" "$log" ||
  fail "KORVEL.LOG after EVENT.BAT 2: $(cat -A "$log")"
echo "EVENT.BAT: a complete run logs nothing; a refused node runs nothing; exit code 1 is logged at once: $(tr -d '\r' <"$log")"
# Every standard error line goes into a log line of its own, as it stands, for a run that
# ended with 0 (its warnings) as for one that did not. A stand-in for KORVEL.EXE writes two
# lines, one with the characters that cmd would otherwise take as its own and one that ends
# with a digit, says whether its standard input was at its end (NUL) at once, and ends with
# 3, or with 0 when the file ZERO is there; with SILENT there it writes nothing.
cat >"$scratch/stand_in.cpp" <<'CPP'
#include <cstdio>
int main(int argc, char** argv) {
  const char* input = std::getchar() == EOF ? "at its end" : "not at its end";
  std::FILE* zero = std::fopen("ZERO", "rb");
  if (zero) std::fclose(zero);
  if (std::FILE* silent = std::fopen("SILENT", "rb")) {
    std::fclose(silent);
    return zero ? 0 : 3;
  }
  std::fprintf(stderr, "korvel: %s: C:\\B&B (1)\\%%PATH%%\\<x>!y! ^z: input %s\n",
               argc > 1 ? argv[1] : "", input);
  std::fprintf(stderr, "korvel: warning: line 2\n");
  return zero ? 0 : 3;
}
CPP
x86_64-w64-mingw32-g++ -static -o "$board/KORVEL/KORVEL.EXE" "$scratch/stand_in.cpp"
first='KORVEL.1: C:\B&B (1)\%PATH%\<x>!y! ^z: input at its end'
for exit_code in 3 0; do
  [ "$exit_code" = 3 ] || : >"$board/KORVEL/ZERO"
  before=$(wc -l <"$log")
  code=$(event 1)
  [ "$code" = "$exit_code" ] ||
    { cat "$scratch/event.out"; fail "EVENT.BAT 1 with the stand-in exited $code, not $exit_code"; }
  head=" node 1: KORVEL.EXE KORVEL.1 ended with exit code $exit_code. korvel: "
  added=$(tail -n +$((before + 1)) "$log" | tr -d '\r')
  [ "$(printf '%s\n' "$added" | wc -l)" = 2 ] &&
    [[ $(printf '%s\n' "$added" | sed -n 1p) == *"$head$first" ]] &&
    [[ $(printf '%s\n' "$added" | sed -n 2p) == *"${head}warning: line 2" ]] ||
    fail "KORVEL.LOG after the stand-in's run with exit code $exit_code: $(cat -A "$log")"
done
# A run that ended with another code and wrote nothing on standard error still has its line;
# one that ended with 0 and wrote nothing has none.
: >"$board/KORVEL/SILENT"
for exit_code in 0 3; do
  [ "$exit_code" = 0 ] || rm "$board/KORVEL/ZERO"
  before=$(wc -l <"$log")
  code=$(event 1)
  [ "$code" = "$exit_code" ] || fail "EVENT.BAT 1 with the silent stand-in exited $code, not $exit_code"
  added=$(tail -n +$((before + 1)) "$log" | tr -d '\r')
  if [ "$exit_code" = 0 ]; then
    [ -z "$added" ] || fail "EVENT.BAT logged a silent run that ended with 0: $added"
  else
    [[ $added == *" node 1: KORVEL.EXE KORVEL.1 ended with exit code 3." ]] ||
      fail "KORVEL.LOG after a silent run with exit code 3: $(cat -A "$log")"
  fi
done
leftover=$(find "$board" "$WINEPREFIX/drive_c/users" -iname "KORVEL*.ERR" 2>/dev/null)
[ -z "$leftover" ] || fail "EVENT.BAT left its standard error file: $leftover"
echo "EVENT.BAT: every standard error line is logged as it stands, after exit code 0 as after 3: $(tail -n 2 "$log" | tr -d '\r')"
