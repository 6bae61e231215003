#!/usr/bin/env bash
# Builds korvel and its tests and runs them with CTest.
#   scripts/run-tests.sh                 release build in build/
#   scripts/run-tests.sh build-san -DKORVEL_SANITIZE=ON
set -euo pipefail
cd "$(dirname "$0")/.."

# What the build and the end-to-end tests need from Debian, installed when missing.
missing=()
for tool in cmake:cmake g++:g++ tmux:tmux faketime:faketime ansilove:ansilove; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
done
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
[ -x /usr/bin/python3 ] && /usr/bin/python3 -c 'import pyte' 2>/dev/null || missing+=(python3 python3-pyte)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}" </dev/null
fi
dir=${1:-build}
shift || true
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
cmake -S . -B "$dir" "${generator[@]}" "$@"
cmake --build "$dir" --parallel "$(nproc)"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
