#!/usr/bin/env bash
# Fails when clang-format (with the tree's .clang-format) would change a C or C++ file of the
# program, its tests, benchmarks or fuzz targets. Prints the files it would change.
#   scripts/check-format.sh [ROOT]        scripts/check-format.sh --fix [ROOT] rewrites them
set -euo pipefail
fix=
if [ "${1:-}" = --fix ]; then fix=1; shift; fi
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "clang-format is missing: apt-get install clang-format" >&2; exit 1; }
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tests/*.c' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 2>/dev/null ||
  find src tests bench fuzz -name '*.cpp' -o -name '*.h' -o -name '*.c')
if [ -n "$fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
changed=()
for file in "${files[@]}"; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || changed+=("$file")
done
if [ ${#changed[@]} -gt 0 ]; then
  printf 'not in the house style (scripts/check-format.sh --fix): %s\n' "${changed[@]}"
  exit 1
fi
echo "${#files[@]} files in the house style"
