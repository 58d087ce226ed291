#!/usr/bin/env bash
# Builds and runs every test: unit, web, end-to-end and packages (labels unit, web, e2e,
# packaging). Without options it then also runs the unit tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset asan) and a short run of each fuzz target (tools/fuzz.sh).
# With options (e.g. -L unit) only the default build's ctest runs, with those options.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/build.sh
ctest --preset default "$@"
if [ $# -eq 0 ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j2 --target unit_tests
  ctest --preset asan -L unit
  ./tools/fuzz.sh
fi
