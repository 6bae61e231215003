#!/usr/bin/env bash
# CI for the install rules and the Debian package:
#   - `cmake --install` into a scratch prefix puts every file where the README says;
#   - the package's copyright file names the licence of LICENSE, with LICENSE's own text;
#   - the manual page renders without a warning (groff -ww) and man shows it;
#   - CPack builds the .deb, and lintian finds no error and no warning that is not overridden;
#   - dpkg -i installs it; the installed korvel, found on the PATH, runs the sample board (written
#     by the installed example generator) to the same files and output as the build tree's
#     korvel; dpkg -r removes it and leaves nothing of it behind.
#   scripts/ci-package.sh [BUILD_DIR]        (default build/)
# Needs root or sudo for apt-get and dpkg. Removes an installed korvel package first.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
. scripts/lib/build-env.sh
dir=${1:-build}
case $dir in /*) ;; *) dir=$top/$dir ;; esac

export DEBIAN_FRONTEND=noninteractive
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
fail() { echo "ci-package: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

# dpkg and apt-get wait for each other's lock instead of failing while another install runs.
apt_get() { "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@" </dev/null; }
dpkg_locked() {
  local tries=0 out
  until out=$("${sudo_cmd[@]}" dpkg "$@" 2>&1); do
    if grep -q "lock" <<<"$out" && [ $((tries += 1)) -lt 120 ]; then sleep 5; continue; fi
    echo "$out" >&2
    return 1
  done
  echo "$out"
}

# One run at a time on a machine: two would install and remove the same package under each other.
exec 9>/tmp/korvel-ci-package.lock
flock -w 1800 9 || fail "another run of $0 holds /tmp/korvel-ci-package.lock"

apt_get update -q
apt_get install -y -q --no-install-recommends \
  cmake ninja-build g++ python3 dpkg-dev file lintian groff-base man-db

scratch=$(mktemp -d /tmp/korvel-ci-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

if dpkg-query -W -f='${db:Status-Status}' korvel 2>/dev/null | grep -qx installed; then
  echo "korvel is installed from an earlier run: removing it first"
  dpkg_locked -r korvel >/dev/null
fi
hash -r
if found=$(command -v korvel); then
  fail "another korvel is on the PATH ($found): the installed package could not be told from it"
fi

step "build"
korvel_configure "$dir" >/dev/null
cmake --build "$dir" --target korvel --parallel "$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $dir/CMakeCache.txt"

step "cmake --install into a scratch prefix"
cmake --install "$dir" --prefix "$scratch/prefix" >/dev/null
for file in bin/korvel share/man/man1/korvel.1 share/doc/korvel/README.md \
  share/doc/korvel/docs/bulletin-ans.png share/doc/korvel/docs/bulletin-html.png \
  share/doc/korvel/examples/make_board.py \
  share/doc/korvel/LICENSE $(cd docs && printf 'share/doc/korvel/docs/%s ' *.md); do
  [ -f "$scratch/prefix/$file" ] || fail "cmake --install did not write $file"
done
[ -x "$scratch/prefix/bin/korvel" ] || fail "bin/korvel is not executable"

step "licence"
# The copyright file (DEP-5) gives the licence's name on the Files paragraph and its text in a
# stand-alone License paragraph: a space before each line, " ." for an empty one.
copyright=packaging/debian/copyright
grep -qx "License: MIT" "$copyright" || fail "$copyright names no MIT licence"
licence_text=$(awk '/^License: MIT$/ { n++; next } n == 2 && /^ / { print substr($0, 2) }
  n == 2 && !/^ / { exit }' "$copyright" | sed 's/^\.$//')
[ -n "$licence_text" ] || fail "$copyright has no stand-alone License: MIT paragraph"
diff <(sed -n '/^Permission/,$p' LICENSE) - <<<"$licence_text" >&2 ||
  fail "the licence text in $copyright is not that of LICENSE"

step "manual page"
warnings=$(groff -man -ww -z "$dir/korvel.1" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual page:"$'\n'"$warnings"
shown=$(MANWIDTH=80 MANPAGER=cat man -l "$dir/korvel.1" 2>&1) || fail "man -l failed: $shown"
grep -q "korvel $version" <<<"$shown" || fail "the manual page does not carry version $version"
# configure_file replaces the version and the host's form (0: not Windows) and nothing else:
# any other @NAME@ would vanish.
sed "s/@PROJECT_VERSION@/$version/g; s/@KORVEL_MANUAL_WINDOWS@/0/g" docs/korvel.1.in |
  diff - "$dir/korvel.1" >&2 || fail "configuring the manual page changed more than its version"
# The page shows the Linux form: none of the Windows form's words.
for word in EVENT.BAT '<NUL' 'C:\BBS' LockFileEx; do
  ! grep -qF -- "$word" <<<"$shown" || fail "the Linux manual page speaks of $word"
done

step "package"
rm -f "$dir"/korvel_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/korvel_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "cpack wrote no korvel_${version}_*.deb"
deb=${debs[0]}
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

step "lintian"
# Every error and every warning fails; overridden tags (with their reasons in the package's
# overrides file) are listed.
lintian --fail-on error,warning --display-info --pedantic --show-overrides "$deb"

step "dpkg -i"
dpkg_locked -i "$deb"
hash -r
installed=$(command -v korvel) || fail "korvel is not on the PATH after dpkg -i"
[ "$installed" = /usr/bin/korvel ] || fail "the PATH finds $installed, not /usr/bin/korvel"
page=$(man -w korvel) || fail "man does not find korvel's page"
[ "$page" = /usr/share/man/man1/korvel.1.gz ] || fail "man finds $page"
warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "groff warns about the installed page:"$'\n'"$warnings"
MANPAGER=cat man korvel | grep -q "^STRICTER THAN" || fail "man korvel does not show the page"
files=$(dpkg -L korvel)
for file in /usr/share/doc/korvel/LICENSE /usr/share/doc/korvel/copyright; do
  grep -qx "$file" <<<"$files" || fail "the package does not hold $file"
done
cmp LICENSE /usr/share/doc/korvel/LICENSE || fail "the installed LICENSE is not the source's"
cmp "$copyright" /usr/share/doc/korvel/copyright || fail "the installed copyright file is not $copyright"

# The sample board, run as run-sample.sh runs it: node 1, the next caller's call, node 2.
run_sample() { # board-dir korvel-command...
  local board=$1
  shift
  (
    cd "$board/KORVEL"
    "$@" KORVEL.1 </dev/null >"$board/node1.out" || fail "korvel KORVEL.1 exited $?"
    python3 "$generator_script" "$board" --next-call
    "$@" KORVEL.2 </dev/null >"$board/node2.out" || fail "korvel KORVEL.2 exited $?"
  )
}
step "the installed korvel on a fresh sample board, beside build/korvel"
generator_script=/usr/share/doc/korvel/examples/make_board.py
for attempt in 1 2; do
  rm -rf "$scratch/installed" "$scratch/built"
  day=$(date +%F)
  python3 "$generator_script" "$scratch/installed"
  cp -a "$scratch/installed" "$scratch/built"
  run_sample "$scratch/installed" korvel
  run_sample "$scratch/built" "$dir/korvel"
  # The boards are dated to today: runs on both sides of midnight are run again.
  [ "$(date +%F)" = "$day" ] && break
done
for bulletin in BBS/DISPLAY/DOORS.BBS BBS/DISPLAY/DOORS.ANS \
  BBS/NODE2/DISPLAY/DOORS.BBS BBS/NODE2/DISPLAY/DOORS.ANS; do
  [ -s "$scratch/installed/$bulletin" ] || fail "the installed korvel wrote no $bulletin"
done
diff -r "$scratch/installed" "$scratch/built" ||
  fail "the installed korvel and $dir/korvel gave different files"
echo "same files and output: $(find "$scratch/installed" -type f | wc -l) files"

step "dpkg -r"
dpkg_locked -r korvel
hash -r
status=$(dpkg-query -W -f='${db:Status-Status}' korvel 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] || fail "dpkg still lists korvel as $status"
ls /var/lib/dpkg/info/korvel.* >/dev/null 2>&1 && fail "dpkg's records of korvel are left"
left=0
while IFS= read -r path; do
  [ -e "$path" ] || continue
  # What is left must be a directory that another package owns as well (/usr/bin, say).
  if [ -d "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1; then continue; fi
  echo "left behind: $path" >&2
  left=1
done <<<"$files"
[ $left -eq 0 ] || fail "dpkg -r left files of the package behind"
if found=$(command -v korvel); then fail "korvel is still on the PATH: $found"; fi
man -w korvel >/dev/null 2>&1 && fail "man still finds korvel's page"
echo "ci-package: the package builds, passes lintian, installs, runs and removes cleanly"
