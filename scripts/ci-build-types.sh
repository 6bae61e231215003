#!/usr/bin/env bash
# CI: every CMake build type builds with GCC and with Clang, warnings as errors, tests included;
# and a build with the tests off (a packager's) builds no benchmark and turns no warning into an
# error.
#   scripts/ci-build-types.sh [SCRATCH]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-env.sh
korvel_need_commands cmake:cmake g++:g++ clang++:clang ninja:ninja-build
korvel_need libgtest-dev test -e /usr/include/gtest/gtest.h
korvel_install_missing

scratch=${1:-build-types}
mkdir -p "$scratch"
for compiler in g++ clang++; do
  for type in Debug Release RelWithDebInfo MinSizeRel; do
    dir="$scratch/$compiler-$type"
    echo "== $compiler $type"
    CXX=$compiler cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DKORVEL_WERROR=ON \
      -DKORVEL_TESTS=ON >/dev/null
    cmake --build "$dir" --parallel "$(nproc)" >/dev/null
  done
done

echo "== tests off"
dir="$scratch/package"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)" >/dev/null
if [ -e "$dir/bench" ] && find "$dir/bench" -type f -perm -u+x | grep -q .; then
  echo "a build with the tests off built a benchmark" >&2
  exit 1
fi
if grep -q -- '-Werror' "$dir/build.ninja"; then
  echo "a build with the tests off treats warnings as errors" >&2
  exit 1
fi
echo "every build type builds with both compilers; the package's build has no benchmark"
