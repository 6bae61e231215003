#!/usr/bin/env bash
# Sixteen nodes on two mounts of each network file system, every half-round on a fresh board:
# runs korvel_contention_bench --fresh through tests/netfs/netfs.py (odd nodes on the first
# machine's mount, even ones on the second's) for each file system in turn, shows each run's
# own output, and prints one table of the figures at the end. Needs root, /dev/fuse and the
# file systems' packages (scripts/ci-netfs.sh installs them); nothing is asserted.
#   bench/netfs_busy.sh [--build DIR] [--korvel PATH] [--nodes N] [--rounds N]
#                       [--fs "moosefs glusterfs cephfs"]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
korvel=()
nodes=16
rounds=5
systems="moosefs glusterfs cephfs"
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath "$2"); shift 2 ;;
    --korvel) korvel=(--korvel "$(realpath "$2")"); shift 2 ;;
    --nodes) nodes=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --fs) systems=$2; shift 2 ;;
    *) sed -n '2,8s/^# \{0,1\}//p' "$0"; [ "$1" = --help ]; exit ;;
  esac
done
bench=$build/bench/korvel_contention_bench
[ -x "$bench" ] || { echo "netfs_busy: no $bench (cmake --build $build --target korvel_contention_bench)" >&2; exit 2; }
python=/usr/bin/python3
[ -x "$python" ] || python=python3
logs=$(mktemp -d /tmp/korvel-netfs-busy-XXXXXX)

# figure LINE LABEL LOG: the number after the first LABEL on the summary line starting LINE.
figure() {
  sed -n "/^  $1/{s/$2 /\n/;s/.*\n\([0-9.]*\).*/\1/p;q}" "$3"
}

rows=()
for fs in $systems; do
  echo "=== $fs: $nodes nodes on two mounts, $rounds fresh rounds"
  log=$logs/$fs.txt
  "$python" -B "$top/tests/netfs/netfs.py" --fs "$fs" --timeout 3000 run -- \
    "$bench" "${korvel[@]}" --fresh --nodes "$nodes" --rounds "$rounds" \
    --dir @MOUNT1@/busy --second-dir @MOUNT2@/busy \
    --prefix "nsenter --net=/run/netns/@NS1@" --second-prefix "nsenter --net=/run/netns/@NS2@" \
    2>&1 | tee "$log"
  if ! grep -q '^  => ' "$log"; then
    rows+=("| $fs | (no figures: see $log) | | | | | |")
    continue
  fi
  at_once="$(figure 'one run, all' median "$log") / $(figure 'one run, all' '90%' "$log") / $(figure 'one run, all' longest "$log")"
  floor="$(figure 'one run alone' 'floor: median' "$log")"
  alone="$(figure 'one run alone' median "$log")"
  ratio="$(figure '=>' median "$log")x / $(figure '=>' worst "$log")x"
  missed=$(sed -n '/^  => /{s/.*goal 1.0x: \(.*\))$/\1/p;q}' "$log")
  made="$(figure 'KORVEL.DAT made' median "$log") / $(figure 'KORVEL.DAT made' longest "$log")"
  failed=$(sed -n 's/^  \([0-9]*\) runs did not end.*/\1/p' "$log")
  rows+=("| $fs | $at_once | $floor ($alone) | $ratio | $missed | $made | ${failed:-0} |")
done

echo
echo "$nodes nodes on two mounts, fresh boards, $rounds rounds (ms; outputs in $logs)"
echo "| File system | One run at once: median / 90% / longest | A round's floor, median (one run alone) | Longest run / floor: median / worst | Goal 1.0x | KORVEL.DAT made: median / longest | Failed runs |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
