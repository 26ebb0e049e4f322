#!/usr/bin/env bash
# Measures every figure of the program against its Qt floor, in one run, and
# prints one line per figure: ours, the floor, the ratio, the goal, and the
# median of several runs. Everything runs under QT_QPA_PLATFORM=offscreen.
#
#   bench/run-bench.sh BUILD_DIR
#
# BENCH_RUNS (default 5): runs per figure; BENCH_IDLE_SECONDS (default 20):
# length of the idle runs. A summary is also written to BUILD_DIR/bench-summary.txt.
set -euo pipefail

build=${1:?usage: run-bench.sh BUILD_DIR}
runs=${BENCH_RUNS:-5}
idle=${BENCH_IDLE_SECONDS:-20}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
summary=$build/bench-summary.txt
: >"$summary"

for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run-bench: $tool is missing (make setup)" >&2; exit 1; }
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "met" : "MISSED") }'; }
report() {  # name ours floor unit ratio goal
  local line
  line=$(printf '%-22s ours %10s %-3s  floor %10s %-3s  ratio %5s  goal <= %-4s  %-6s (median of %d)' \
    "$1" "$2" "$4" "$3" "$4" "$5" "$6" "$(verdict "$5" "$6")" "$runs")
  echo "$line"
  echo "$line" >>"$summary"
}

echo "ORVEX-2 benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, QT_QPA_PLATFORM=offscreen"

# 1. Start-up: exec to the main panel shown and the event loop entered, then
# out at once; the floor shows one window of the same size with as many widgets.
read -r width height widgets < <("$bin/orvex_bench_program" --probe 2>/dev/null)
if [ "${widgets:-0}" -le 0 ]; then echo "run-bench: the program did not show its main panel" >&2; exit 1; fi
hyperfine --style none --warmup 3 --runs $((runs * 4)) --export-csv "$work/startup.csv" \
  "$bin/orvex_bench_program --startup" \
  "$bin/orvex_bench_floor --startup $width $height $widgets" >/dev/null 2>&1
ours=$(awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$work/startup.csv")
floor=$(awk -F, 'NR == 3 { printf "%.1f", $4 * 1000 }' "$work/startup.csv")
report "start-up" "$ours" "$floor" ms "$(ratio "$ours" "$floor")" 1.3
echo "  (main panel ${width}x${height}, $widgets widgets; hyperfine median of $((runs * 4)) runs)" | tee -a "$summary"

# 2 and 5. Idle CPU over $idle s with polling on, and peak resident memory
# (/usr/bin/time): every run of ours and of the floor side by side.
pids=()
for i in $(seq "$runs"); do
  /usr/bin/time -f '%M' -o "$work/ours.rss.$i" "$bin/orvex_bench_program" --idle "$idle" \
    >"$work/ours.cpu.$i" 2>"$work/ours.err.$i" &
  pids+=($!)
  /usr/bin/time -f '%M' -o "$work/floor.rss.$i" "$bin/orvex_bench_floor" --idle "$idle" \
    >"$work/floor.cpu.$i" 2>/dev/null &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  if ! wait "$pid"; then echo "run-bench: an idle run failed:" >&2; cat "$work"/ours.err.* >&2; exit 1; fi
done
# CPU: what each program reports for its idle window alone, start-up excluded.
cpu() { cat "$work/$1".cpu.* | median; }
rss() { cat "$work/$1".rss.* | median; }
ours=$(cpu ours)
floor=$(cpu floor)
report "idle CPU (${idle} s)" "$ours" "$floor" s "$(ratio "$ours" "$floor")" 1.5
load=$(awk -v c="$ours" -v t="$idle" 'BEGIN { printf "%.3f", 100 * c / t }')
echo "  (ours: $load % of one core; goal < 1 %: $(verdict "$load" 1))" | tee -a "$summary"
ours=$(rss ours)
floor=$(rss floor)
report "peak memory" "$((ours / 1024))" "$((floor / 1024))" MiB "$(ratio "$ours" "$floor")" 1.3

# 3. One tick: teimer through driver, simulator and run-time, repaint
# included, against 24 plain label writes (Google Benchmark).
"$bin/orvex_bench_tick" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv >"$work/tick.csv" 2>/dev/null
ours=$(awk -F, '$1 ~ /BM_TeimerTick_median/ { printf "%.0f", $3 }' "$work/tick.csv")
floor=$(awk -F, '$1 ~ /BM_FloorLabelWrites_median/ { printf "%.0f", $3 }' "$work/tick.csv")
report "one tick" "$ours" "$floor" ns "$(ratio "$ours" "$floor")" 3

# 4. Discovery: time per instrument over 16, 64 and 256 instruments; the
# largest system against the smallest.
"$bin/orvex_bench_discovery" $((runs * 3)) "$work" >"$work/discovery.csv"
small=$(awk -F, '$1 == 16 { print $3 }' "$work/discovery.csv")
large=$(awk -F, '$1 == 256 { print $3 }' "$work/discovery.csv")
report "discovery/instrument" "$large" "$small" ns "$(ratio "$large" "$small")" 1.25
awk -F, 'NR > 1 { printf "  (%d instruments: %.1f us in all, %.0f ns each)\n", $1, $2 / 1000, $3 }' \
  "$work/discovery.csv" | tee -a "$summary"
echo "  (discovery: 'ours' is 256 instruments, 'floor' 16, median of $((runs * 3)) searches)" | tee -a "$summary"
