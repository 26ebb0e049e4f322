#!/usr/bin/env bash
# Measures every figure of the program against its Qt floor, in one run, and
# prints one line per figure: ours, the floor, the ratio, the goal, and the
# median of several runs. Everything runs under QT_QPA_PLATFORM=offscreen.
#
#   bench/run-bench.sh BUILD_DIR
#
# BENCH_ROUNDS (default 120): alternating start-up rounds; BENCH_RUNS
# (default 5): runs of the other figures; BENCH_IDLE_SECONDS (default 20):
# length of the idle runs. A summary is also written to BUILD_DIR/bench-summary.txt.
set -euo pipefail

build=${1:?usage: run-bench.sh BUILD_DIR}
runs=${BENCH_RUNS:-5}
rounds=${BENCH_ROUNDS:-120}
idle=${BENCH_IDLE_SECONDS:-20}
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
summary=$build/bench-summary.txt
: >"$summary"

for tool in /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run-bench: $tool is missing (make setup)" >&2; exit 1; }
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "met" : "MISSED") }'; }
# name ours unit goal-floor goal-ratio goal [reference-floor reference-ratio] how
report() {
  local line
  if [ $# -ge 9 ]; then
    line=$(printf '%-22s ours %10s %-3s  uic floor %10s  ratio %5s  goal <= %-4s %-6s  labels floor %10s  ratio %5s  (%s)' \
      "$1" "$2" "$3" "$4" "$5" "$6" "$(verdict "$5" "$6")" "$7" "$8" "$9")
  else
    line=$(printf '%-22s ours %10s %-3s  floor %10s  ratio %5s  goal <= %-4s %-6s  (%s)' \
      "$1" "$2" "$3" "$4" "$5" "$6" "$(verdict "$5" "$6")" "$7")
  fi
  echo "$line"
  echo "$line" >>"$summary"
}

echo "ORVEX-2 benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, QT_QPA_PLATFORM=offscreen"

# 1. Start-up: exec to the main panel's first paint, then out, in alternating
# rounds of the program, the uic floor (the same forms compiled by uic: the
# goal) and the labels floor (a window of the same size with as many labels:
# for reference). Peak memory of the same runs.
read -r width height widgets < <("$bin/orvex_bench_program" --probe 2>/dev/null)
if [ "${widgets:-0}" -le 0 ]; then echo "run-bench: the program did not show its main panel" >&2; exit 1; fi
"$bin/orvex_bench_rounds" "$rounds" 3 \
  "$bin/orvex_bench_program --startup" \
  "$bin/orvex_bench_uic_floor --startup" \
  "$bin/orvex_bench_floor --startup $width $height $widgets" >"$work/rounds.txt"
field() { awk -v k="$1" -v i="$2" -v j="${3:-}" '$1 == k && $2 == i && (j == "" || $3 == j) { print $NF }' "$work/rounds.txt"; }
report "start-up" "$(field time 0)" ms "$(field time 1)" "$(field time-ratio 0 1)" 1.15 \
  "$(field time 2)" "$(field time-ratio 0 2)" "medians of $rounds alternating rounds"
echo "  (uic floor against labels floor: $(field time-ratio 1 2); main panel ${width}x${height}, $widgets widgets)" | tee -a "$summary"
report "peak memory (start)" "$(( $(field rss 0) / 1024 ))" MiB "$(( $(field rss 1) / 1024 ))" \
  "$(field rss-ratio 0 1)" 1.10 "$(( $(field rss 2) / 1024 ))" "$(field rss-ratio 0 2)" \
  "medians of $rounds rounds"

# 2. Idle CPU over $idle s with polling on, and peak resident memory of those
# runs (/usr/bin/time): every run of the three programs side by side.
pids=()
for i in $(seq "$runs"); do
  /usr/bin/time -f '%M' -o "$work/ours.rss.$i" "$bin/orvex_bench_program" --idle "$idle" \
    >"$work/ours.cpu.$i" 2>"$work/ours.err.$i" &
  pids+=($!)
  /usr/bin/time -f '%M' -o "$work/uic.rss.$i" "$bin/orvex_bench_uic_floor" --idle "$idle" \
    >"$work/uic.cpu.$i" 2>/dev/null &
  pids+=($!)
  /usr/bin/time -f '%M' -o "$work/labels.rss.$i" "$bin/orvex_bench_floor" --idle "$idle" \
    "$width" "$height" >"$work/labels.cpu.$i" 2>/dev/null &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  if ! wait "$pid"; then echo "run-bench: an idle run failed:" >&2; cat "$work"/ours.err.* >&2; exit 1; fi
done
# CPU: what each program reports for its idle window alone, start-up excluded.
cpu() { cat "$work/$1".cpu.* | median; }
rss() { cat "$work/$1".rss.* | median; }
ours=$(cpu ours)
uic=$(cpu uic)
labels=$(cpu labels)
report "idle CPU (${idle} s)" "$ours" s "$uic" "$(ratio "$ours" "$uic")" 1.5 \
  "$labels" "$(ratio "$ours" "$labels")" "median of $runs"
load=$(awk -v c="$ours" -v t="$idle" 'BEGIN { printf "%.3f", 100 * c / t }')
echo "  (ours: $load % of one core; goal < 1 %: $(verdict "$load" 1))" | tee -a "$summary"
ours=$(rss ours)
uic=$(rss uic)
labels=$(rss labels)
report "peak memory (idle)" "$((ours / 1024))" MiB "$((uic / 1024))" "$(ratio "$ours" "$uic")" 1.10 \
  "$((labels / 1024))" "$(ratio "$ours" "$labels")" "median of $runs"

# 3. One tick: teimer through driver, simulator and run-time, repaint
# included, against 24 plain label writes (Google Benchmark).
"$bin/orvex_bench_tick" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv >"$work/tick.csv" 2>/dev/null
ours=$(awk -F, '$1 ~ /BM_TeimerTick_median/ { printf "%.0f", $3 }' "$work/tick.csv")
floor=$(awk -F, '$1 ~ /BM_FloorLabelWrites_median/ { printf "%.0f", $3 }' "$work/tick.csv")
report "one tick" "$ours" ns "$floor" "$(ratio "$ours" "$floor")" 3 "median of $runs; floor: 24 label writes"

# 4. Discovery: time per instrument over 16, 64 and 256 instruments; the
# largest system against the smallest.
"$bin/orvex_bench_discovery" $((runs * 3)) "$work" >"$work/discovery.csv"
small=$(awk -F, '$1 == 16 { print $3 }' "$work/discovery.csv")
large=$(awk -F, '$1 == 256 { print $3 }' "$work/discovery.csv")
report "discovery/instrument" "$large" ns "$small" "$(ratio "$large" "$small")" 1.25 "256 against 16 instruments"
awk -F, 'NR > 1 { printf "  (%d instruments: %.1f us in all, %.0f ns each)\n", $1, $2 / 1000, $3 }' \
  "$work/discovery.csv" | tee -a "$summary"
echo "  (discovery: 'ours' is 256 instruments, 'floor' 16, median of $((runs * 3)) searches)" | tee -a "$summary"
