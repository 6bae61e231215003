#!/usr/bin/env bash
# Builds korvel and its tests and runs them with CTest.
#   scripts/run-tests.sh                 release build in build/
#   scripts/run-tests.sh build-san -DKORVEL_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$dir" "${generator[@]}" "$@"
cmake --build "$dir" --parallel "$(nproc)"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
