#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz, folder build-fuzz) and runs them.
#
#   tools/fuzz.sh                        every target for a few seconds (the test command's smoke run)
#   tools/fuzz.sh TARGET [OPTION…]       one target with libFuzzer's options, e.g. a long run:
#                                        tools/fuzz.sh url -runs=10000000
#
# Targets: url, origin_pattern, settings, handover, page_call, deep_link, accelerator,
# desktop_entry, window_state, update_manifest, minisign, zip_entry, proc_net_tcp, helper_input,
# zoom_file, permissions_file, download_name.
# What a run finds goes to build-fuzz/corpus/TARGET (the working corpus, kept between runs); it
# starts from there, from the kept seeds in fuzz/corpus/TARGET and, for url, from the Web Platform
# Tests inputs. A crash or broken invariant stops the run and leaves the input in
# build-fuzz/artifacts/TARGET-crash-… (keep it in fuzz/corpus/TARGET once fixed).
set -euo pipefail
cd "$(dirname "$0")/.."

TARGETS=(url origin_pattern settings handover page_call deep_link accelerator desktop_entry window_state
  update_manifest minisign zip_entry proc_net_tcp helper_input zoom_file permissions_file download_name)
SMOKE_SECONDS="${ORVAN_FUZZ_SMOKE_SECONDS:-8}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

run() {
  local target="$1"
  shift
  local work="build-fuzz/corpus/$target"
  local seeds=("fuzz/corpus/$target")
  if [ "$target" = url ]; then seeds+=(build-fuzz/wpt-seeds); fi
  mkdir -p "$work" build-fuzz/artifacts
  echo "fuzz: $target $*"
  "build-fuzz/fuzz/fuzz_$target" -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" \
    "$@" "$work" "${seeds[@]}"
}

if [ $# -gt 0 ]; then
  target="$1"
  shift
  [[ " ${TARGETS[*]} " == *" $target "* ]] || { echo "fuzz: no target $target (${TARGETS[*]})" >&2; exit 2; }
  run "$target" "$@"
  exit
fi

for target in "${TARGETS[@]}"; do
  # Only the summary: libFuzzer's progress lines would bury it.
  log="build-fuzz/smoke-$target.log"
  if ! run "$target" -max_total_time="$SMOKE_SECONDS" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $target failed; full output in $log" >&2
    exit 1
  fi
  echo "fuzz: $target: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') executions, no crash"
done
