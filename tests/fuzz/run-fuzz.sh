#!/usr/bin/env bash
# Runs every libFuzzer target of tests/fuzz: first over its regression
# reproducers (tests/fuzz/regressions/<target>/), then for FUZZ_SECONDS
# (default 60) from its seed corpus (tests/fuzz/corpus/<target>/); FUZZ_TARGETS
# names a subset. New inputs
# stay in BUILD_DIR/corpus/<target>, crashes in BUILD_DIR/artifacts/<target>.
#
#   tests/fuzz/run-fuzz.sh BUILD_DIR [SECONDS]
set -uo pipefail

build=${1:?usage: run-fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-${FUZZ_SECONDS:-60}}
here=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=offscreen
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT  # made for this run, so gone with it
fi
export XDG_RUNTIME_DIR
export ASAN_OPTIONS=detect_leaks=1
export LSAN_OPTIONS=suppressions=$here/../lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1

failed=()
for target in ${FUZZ_TARGETS:-panel_resource panel_decode designer_form system_description resource_expression driver help_file chm}; do
  binary=$build/fuzz_$target
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target/
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$here/regressions/$target" ] && ! "$binary" "$here/regressions/$target"/* \
    >"$build/$target.regressions.log" 2>&1; then
    echo "fuzz $target: a regression input fails again (see $build/$target.regressions.log)"
    failed+=("$target")
    continue
  fi
  seeds=()
  [ -d "$here/corpus/$target" ] && seeds=("$here/corpus/$target")
  # The matcher must meet expressions past its length limit and long descriptors.
  limits=()
  [ "$target" = resource_expression ] && limits=(-max_len=12000 -len_control=0)
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${limits[@]}" -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" >"$build/$target.log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  if [ $rc -eq 0 ]; then
    echo "fuzz $target: ${runs:-0} inputs in ${seconds} s, no crash"
  else
    echo "fuzz $target: FAILED after ${runs:-?} inputs; reproducer in $artifacts (see $build/$target.log)"
    failed+=("$target")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: failures in ${failed[*]}"; exit 1; }
