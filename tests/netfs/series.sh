#!/usr/bin/env bash
# Runs the split stress test again and again, each time on a fresh file system, and says how
# many runs in a row passed (it stops at the first failure, keeping its output):
#   tests/netfs/series.sh glusterfs 20 build/korvel [stress.py arguments]
# Without stress arguments each run is 8 nodes x 4 rounds counting the same call, every third
# run with 30% of the runs killed. Needs root; see netfs.py.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fs=${1:?file system}; runs=${2:?number of runs}; korvel=$(realpath "${3:?korvel}")
shift 3
python=/usr/bin/python3
[ -x "$python" ] || python=python3
passed=0
for ((i = 1; i <= runs; i++)); do
  if [ $# -gt 0 ]; then
    load=("$@" --seed $((1000 + i)))
  else
    load=(--nodes 8 --runs 4 --same-call --seed $((1000 + i)))
    ((i % 3 == 0)) && load+=(--kill 0.3)
  fi
  started=$SECONDS
  if out=$("$python" -B "$here/netfs.py" --fs "$fs" --timeout 1000 run -- \
      "$python" -B "$here/../stress/stress.py" --korvel "$korvel" \
      --root @MOUNT1@ --second-root @MOUNT2@ --prefix "nsenter --net=/run/netns/@NS1@" \
      --second-prefix "nsenter --net=/run/netns/@NS2@" "${load[@]}" 2>&1); then
    passed=$((passed + 1))
    echo "run $i: passed in $((SECONDS - started)) s ($(grep -o 'counted door uses: [0-9]*' <<<"$out"))"
  else
    echo "run $i: FAILED after $((SECONDS - started)) s"
    echo "$out" | tail -40
    break
  fi
done
echo "series: $passed of $runs runs in a row passed"
[ "$passed" -eq "$runs" ]
