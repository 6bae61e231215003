#!/usr/bin/env bash
# Builds korvel and its tests and runs them with CTest.
#   scripts/run-tests.sh                 release build in build/
#   scripts/run-tests.sh build-san -DKORVEL_SANITIZE=ON
# Whatever BUILDDIR was configured with before (the tests left out, another generator), the
# tests are configured in, built from the current sources and only then run: a build that fails
# runs no test, and CTest fails when it finds none.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-env.sh

# What the build and the end-to-end tests need from Debian, installed when missing.
korvel_need_commands cmake:cmake g++:g++ tmux:tmux faketime:faketime ansilove:ansilove clang-format:clang-format \
  chromium:chromium
korvel_need libgtest-dev test -e /usr/include/gtest/gtest.h
korvel_need python3 test -x /usr/bin/python3
korvel_need python3-pyte /usr/bin/python3 -c 'import pyte'
korvel_need python3-pil /usr/bin/python3 -c 'import PIL'

dir=${1:-build}
shift || true
# The tests and warnings as errors come last, so that no argument turns them off.
korvel_configure "$dir" "$@" -DKORVEL_WERROR=ON -DKORVEL_TESTS=ON
cmake --build "$dir" --parallel "$(nproc)"
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --no-tests=error
