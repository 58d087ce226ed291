#!/usr/bin/env bash
# Builds and runs every test: unit, web and end-to-end (labels unit, web, e2e).
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/build.sh
ctest --preset default "$@"
