#!/usr/bin/env bash
# Runs every fuzz target for a bounded time over a scratch copy of its seed corpus, so the
# repository's seeds stay as they are. Fails when a target finds a crash or a broken property;
# the input that did it is left in the work directory (printed at the end).
#   fuzz/run-fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET] [MAX_RUNS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=$(cd "${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS] [RUNS]}" && pwd)
seconds=${2:-20}
runs=${3:-2000000}
work=$(mktemp -d /tmp/korvel-fuzz-run-XXXXXX)

# Longest input per target: a record, a number, a configuration file, a board's worth of
# log and menus, a KORVEL.DAT of some eighty records.
declare -A max_len=([str_to_int]=300 [door_record]=52 [config_file]=2048 [log_scan]=8192
                    [bulletin_pass]=4200)
failed=()
for target in str_to_int door_record config_file log_scan bulletin_pass; do
  mkdir -p "$work/$target/corpus"
  echo "== $target: up to ${seconds}s or $runs runs"
  if (cd "$work/$target" &&
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -runs="$runs" \
        -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        corpus "$top/fuzz/corpus/$target" >log 2>&1); then
    grep -E 'DONE|stat::number_of_executed_units' "$work/$target/log" || true
  else
    failed+=("$target")
    tail -n 40 "$work/$target/log"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs and logs under $work)"
  exit 1
fi
rm -rf "$work"
echo "fuzzing: 5 targets ran clean"
