#!/usr/bin/env bash
# Measures the program that ships against its floors, in one run, and prints
# one line per figure: ours, the floor, the ratio, the goal, met or MISSED.
#
#   bench/run-bench.sh BUILD_DIR
#
# The program is the installed tree (cmake --install BUILD_DIR into a scratch
# prefix): its bin/orvex and bin/orvexctl, unchanged, started as a user starts
# them (--visa=sim, the default system, on an X display with a window manager:
# Xvfb and openbox). Its first paint is seen from outside: an LD_PRELOAD
# library with no Qt in it notes the first image sent to a window and ends the
# process there (start-up runs) or tells the runner (idle runs). Every floor is
# started and ended the same way. Start-up figures are medians of per-round
# ratios of alternating rounds (orvex_bench_rounds).
#
# BENCH_ROUNDS (default 120): start-up rounds; BENCH_RUNS (default 5): idle
# runs side by side and Google Benchmark repetitions; BENCH_IDLE_SECONDS
# (default 20): length of the idle window; BENCH_TIMELINE_ROUNDS (default 9):
# rounds of the channel timeline's benchmark. A summary is written to
# BUILD_DIR/bench-summary.txt.
set -euo pipefail

build=$(cd "${1:?usage: run-bench.sh BUILD_DIR}" && pwd)
runs=${BENCH_RUNS:-5}
rounds=${BENCH_ROUNDS:-120}
idle=${BENCH_IDLE_SECONDS:-20}
bin=$build/bin
work=$(mktemp -d)
summary=$build/bench-summary.txt
: >"$summary"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" "${runtime:-}"
}
trap cleanup EXIT

for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "run-bench: $tool is missing (make setup)" >&2; exit 1; }
done

say() { echo "$*" | tee -a "$summary"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g ? "met" : "MISSED") }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# figure ours unit floor-name floor ratio goal [how]
report() {
  say "$(printf '%-30s ours %10s %-4s %-18s %10s  ratio %6s  goal <= %-5s %-6s  %s' \
    "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$(verdict "$6" "$7")" "${8:-}")"
}
# figure value unit limit [how]: an absolute goal
limit() {
  say "$(printf '%-30s ours %10s %-4s %-18s %10s  %-12s goal <= %-5s %-6s  %s' \
    "$1" "$2" "$3" "" "" "" "$4" "$(verdict "$2" "$4")" "${5:-}")"
}

# The installed program.
inst=$work/inst
cmake --install "$build" --prefix "$inst" >/dev/null
orvex=$inst/bin/orvex
orvexctl=$inst/bin/orvexctl
visasim=$inst/lib/orvex/libvisasim.so
probe=$build/bench/orvex_bench_first_paint_probe.so
[ -f "$probe" ] || { echo "run-bench: $probe is missing" >&2; exit 1; }
commit=$(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo unknown)
dirty=$(git -C "$(dirname "$0")" status --porcelain --untracked-files=no 2>/dev/null | head -1)

# A user's session of its own: home, settings, journal and runtime folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_STATE_HOME=$work/home/.local/state
# The runtime folder is a tmpfs, as /run/user/UID is on a desktop.
runtime=$(mktemp -d /dev/shm/orvex-bench-run.XXXXXX)
export XDG_RUNTIME_DIR=$runtime
mkdir -p "$HOME"
unset QT_QPA_PLATFORM ORVEX_SIM_SYSTEM ORVEX_SIM_PRIVATE ORVEX_SIM_TRACE LD_PRELOAD

# The display: Xvfb with openbox, as a desktop has a window manager.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "run-bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -1 "$work/display")
# openbox names itself on the root window before it maps anyone's windows (a
# window asked for in that moment is never shown); it runs its start-up
# command once it manages the screen.
openbox --sm-disable --startup "touch $work/managed" >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/managed" ] && break; sleep 0.1; done
[ -e "$work/managed" ] || { echo "run-bench: openbox did not manage the screen in 10 s" >&2; exit 1; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
say "ORVEX-2 benchmarks, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $load"
build_type=$(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$build/CMakeCache.txt")
say "program: $orvex (installed from $build, a $build_type build, commit $commit${dirty:+ with local changes}), --visa=sim, Xvfb $DISPLAY + openbox, runtime folder on tmpfs"

first_paint() { echo "/usr/bin/env LD_PRELOAD=$probe ORVEX_PROBE=exit $*"; }
field() { awk -v k="$1" -v i="$2" -v j="${3:-}" '$1 == k && $2 == i && (j == "" || $3 == j) { print $NF }' "$4"; }

# 1. Start-up to the first paint, and its peak memory: the program, the uic
# floor, and (a breakdown only) the harness without the operator aids.
"$bin/orvex_bench_rounds" "$rounds" 3 \
  "$(first_paint "$orvex" --visa=sim)" \
  "$(first_paint "$bin/orvex_bench_uic_floor")" \
  "$(first_paint "$bin/orvex_bench_program")" >"$work/rounds.txt" 2> >(tee -a "$summary" >&2)
r=$work/rounds.txt
report "start-up to first paint" "$(field time 0 '' "$r")" ms "uic floor" "$(field time 1 '' "$r")" \
  "$(field time-ratio 0 1 "$r")" 1.10 "median of $rounds round ratios"
report "peak memory, start-up" "$(( $(field rss 0 '' "$r") / 1024 ))" MiB "uic floor" \
  "$(( $(field rss 1 '' "$r") / 1024 ))" "$(field rss-ratio 0 1 "$r")" 1.08 "median of $rounds round ratios"
say "  (breakdown: the harness without the operator aids $(field time 2 '' "$r") ms, $(field time-ratio 2 1 "$r")x the floor; rounds dropped for a failed or hung run: $(awk '$1 == "dropped" { print $2 }' "$r"))"

# Where the runner clicks: channel 1's box and the manual command button.
read -r _ _ x1 y1 x2 y2 < <(ORVEX_PROBE= "$bin/orvex_bench_program" --locate 2>/dev/null)
if [ "${x2:-0}" -le 0 ]; then echo "run-bench: the main panel's controls were not found" >&2; exit 1; fi

# Starts NAME as COMMAND... in the background with a session of its own (its
# journal apart) on the shared runtime folder; waits for its first paint.
start() {
  local name=$1
  shift
  mkdir -p "$work/$name/state"
  XDG_STATE_HOME=$work/$name/state LD_PRELOAD=$probe ORVEX_PROBE=note \
    ORVEX_PROBE_FILE=$work/$name/painted "$@" >"$work/$name/out" 2>&1 &
  echo $! >"$work/$name/pid"
  pids+=($!)
  for _ in $(seq 300); do [ -s "$work/$name/painted" ] && return 0; sleep 0.05; done
  echo "run-bench: $name was not painted in 15 s:" >&2
  cat "$work/$name/out" >&2
  exit 1
}
# Gives the first command on NAME's main panel (channel 1, manual command), as
# an operator does, and waits until its journal has it: the polling gate is open.
command_once() {
  local name=$1 pid window
  pid=$(cat "$work/$name/pid")
  window=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" | head -1)
  xdotool windowactivate --sync "$window" windowraise "$window" \
    mousemove --window "$window" "$x1" "$y1" click 1 \
    mousemove --window "$window" "$x2" "$y2" click 1
  for _ in $(seq 200); do
    grep -q '"kind":"manual_cmd"' "$work/$name/state/orvex/journal.jsonl" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "run-bench: the first command on $name did not reach its journal" >&2
  exit 1
}
# CPU nanoseconds of every thread of NAME so far.
cpu_ns() { cat /proc/"$(cat "$work/$1/pid")"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' /proc/"$(cat "$work/$1/pid")"/status; }
stop() { kill "$(cat "$work/$1/pid")" 2>/dev/null || true; }

# 2. Idle CPU with polling on: every run of the program and of the floor side
# by side over one window of $idle s, a second after the first command.
names=()
for i in $(seq "$runs"); do
  start "ours$i" "$orvex" --visa=sim
  command_once "ours$i"
  start "floor$i" "$bin/orvex_bench_uic_floor"
  names+=("ours$i" "floor$i")
done
sleep 1
for n in "${names[@]}"; do cpu_ns "$n" >"$work/$n/cpu0"; done
sleep "$idle"
for n in "${names[@]}"; do
  echo $(( $(cpu_ns "$n") - $(cat "$work/$n/cpu0") )) >"$work/$n/cpu"
  peak_kib "$n" >"$work/$n/peak"
  stop "$n"
done
for i in $(seq "$runs"); do
  ratio "$(cat "$work/ours$i/cpu")" "$(cat "$work/floor$i/cpu")"
  echo
done >"$work/idle-ratios"
ours=$(cat "$work"/ours*/cpu | median)
floor=$(cat "$work"/floor*/cpu | median)
report "idle CPU, ${idle} s polling" "$(awk -v n="$ours" 'BEGIN { printf "%.1f", n / 1e6 }')" ms \
  "uic floor 24 labels" "$(awk -v n="$floor" 'BEGIN { printf "%.1f", n / 1e6 }')" \
  "$(median <"$work/idle-ratios")" 1.5 "median of $runs side-by-side ratios"
say "  (ours: $(awk -v c="$ours" -v t="$idle" 'BEGIN { printf "%.3f", 100 * c / 1e9 / t }') % of one core)"
ours=$(cat "$work"/ours*/peak | median)
floor=$(cat "$work"/floor*/peak | median)
report "peak memory, idle" "$((ours / 1024))" MiB "uic floor" "$((floor / 1024))" \
  "$(ratio "$ours" "$floor")" 1.08 "median of $runs"

# 3. One tick, in the harness: teimer through driver, simulator and run-time,
# repaint included, against 24 label writes and their repaint.
"$bin/orvex_bench_tick" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null >"$work/tick.csv"
ours=$(awk -F, '$1 ~ /BM_TeimerTick_median/ { printf "%.0f", $3 }' "$work/tick.csv")
floor=$(awk -F, '$1 ~ /BM_FloorLabelWrites_median/ { printf "%.0f", $3 }' "$work/tick.csv")
report "one tick (harness)" "$ours" ns "24 label writes" "$floor" "$(ratio "$ours" "$floor")" 2 \
  "median of $runs; the real program's tick is in the idle figure"

# 4. orvexctl state per call against its VISA calls from C.
"$bin/orvex_bench_rounds" $((rounds * 2)) 5 "$orvexctl --visa=sim state" \
  "$bin/orvex_bench_orvexctl_floor $visasim" >"$work/ctl.txt"
c=$work/ctl.txt
report "orvexctl state" "$(field time 0 '' "$c")" ms "C floor" "$(field time 1 '' "$c")" \
  "$(field time-ratio 0 1 "$c")" 1.15 "median of $((rounds * 2)) round ratios"

# 5. Systems of many instruments: one ORVEX-2 (VXI0::24) among instruments.
describe() {  # INTERFACES DEVICES_EACH
  awk -v n="$1" -v d="$2" 'BEGIN {
    print "interfaces:"
    for (i = 0; i < n; i++) {
      printf "  - number: %d\n    mainframes:\n      - la: 0\n        devices:\n", i
      for (la = 0; la < d; la++)
        printf "          - {la: %d, slot: %d%s}\n", la, la % 13,
               (i == 0 && la == 24) ? ", kind: orvex2" : ""
    }
  }'
}
# 16 instruments: LA 0..15 and the ORVEX-2 at 24.
{ describe 1 16; echo "          - {la: 24, slot: 5, kind: orvex2}"; } >"$work/16.yaml"
describe 1 256 >"$work/256.yaml"
describe 16 256 >"$work/4096.yaml"
describe 1000 256 >"$work/large.yaml"

# An 8 MB description: loading it, per orvexctl process, against libyaml's
# event parse of the same file; the first process also makes the shared system.
/usr/bin/time -f '%e %M' -o "$work/large.first" env ORVEX_SIM_SYSTEM="$work/large.yaml" \
  "$orvexctl" --visa=sim -r VXI0::24::INSTR state >/dev/null 2>&1
"$bin/orvex_bench_rounds" 15 1 \
  "/usr/bin/env ORVEX_SIM_SYSTEM=$work/large.yaml $orvexctl --visa=sim -r VXI0::24::INSTR state" \
  "$bin/orvex_bench_yaml_floor $work/large.yaml" >"$work/large.txt"
l=$work/large.txt
report "8 MB description, orvexctl" "$(field time 0 '' "$l")" ms "libyaml events" \
  "$(field time 1 '' "$l")" "$(field time-ratio 0 1 "$l")" 2 \
  "$(stat -c %s "$work/large.yaml") bytes, 256 000 devices, median of 15"
limit "  its peak memory" "$(( $(field rss 0 '' "$l") / 1024 ))" MiB 64 \
  "the first process, which makes the shared system: $(( $(cut -d' ' -f2 "$work/large.first") / 1024 )) MiB"

# The panel's first paint at 16, 256 and 4096 instruments against the floor,
# and discovery (orvexctl list) per call.
for n in 16 256 4096; do
  "$bin/orvex_bench_rounds" $((rounds / 4)) 2 \
    "/usr/bin/env ORVEX_SIM_SYSTEM=$work/$n.yaml LD_PRELOAD=$probe ORVEX_PROBE=exit $orvex --visa=sim" \
    "$(first_paint "$bin/orvex_bench_uic_floor")" >"$work/panel$n.txt"
  "$bin/orvex_bench_rounds" 20 1 "/usr/bin/env ORVEX_SIM_SYSTEM=$work/$n.yaml $orvexctl --visa=sim list" \
    "$bin/orvex_bench_orvexctl_floor $visasim" >"$work/list$n.txt"
done
p256=$work/panel256.txt p4096=$work/panel4096.txt
report "first paint, 256 instruments" "$(field time 0 '' "$p256")" ms "uic floor" \
  "$(field time 1 '' "$p256")" "$(field time-ratio 0 1 "$p256")" 1.2 "median of $((rounds / 4))"
report "first paint, 4096 instruments" "$(field time 0 '' "$p4096")" ms "uic floor" \
  "$(field time 1 '' "$p4096")" "$(field time-ratio 0 1 "$p4096")" 1.5 "median of $((rounds / 4))"
say "  scaling (instruments: first paint ms, its ratio to the floor, peak MiB, orvexctl list ms):"
for n in 16 256 4096; do
  say "  $(printf '%5d: %8s ms  %6sx  %4d MiB  %8s ms' "$n" "$(field time 0 '' "$work/panel$n.txt")" \
    "$(field time-ratio 0 1 "$work/panel$n.txt")" "$(( $(field rss 0 '' "$work/panel$n.txt") / 1024 ))" \
    "$(field time 0 '' "$work/list$n.txt")")"
done

# 6. One tick with 1, 4 and 16 processes polling one shared system: the
# harness's tick while that many installed programs minus one poll beside it.
for k in 1 4 16; do
  others=()
  for i in $(seq $((k - 1))); do
    start "peer$k-$i" "$orvex" --visa=sim
    command_once "peer$k-$i"
    others+=("peer$k-$i")
  done
  "$bin/orvex_bench_tick" --benchmark_filter=BM_TeimerTick --benchmark_repetitions="$runs" \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/tick$k.csv"
  say "  $(printf 'tick with %2d processes on one system: %s ns' "$k" \
    "$(awk -F, '$1 ~ /BM_TeimerTick_median/ { printf "%.0f", $3 }' "$work/tick$k.csv")")"
  for n in "${others[@]}"; do stop "$n"; done
done
# 7. What the journal costs a command and a state read, in process (the
# journal's own benchmark: a journaled command at most 4x an unjournaled one).
say "journal, in process (orvex_bench_journal):"
"$bin/orvex_bench_journal" 2>&1 | sed 's/^/  /' | tee -a "$summary"

# 8. What the channel timeline costs while it follows live (the timeline's
# own benchmark), over alternating rounds of 5 s: a round's CPU is a few
# milliseconds, so it takes more rounds than the others for a steady median.
timeline_rounds=${BENCH_TIMELINE_ROUNDS:-9}
say "channel timeline following live (orvex_bench_timeline, $timeline_rounds rounds of 5 s):"
QT_QPA_PLATFORM=offscreen "$bin/orvex_bench_timeline" "$timeline_rounds" 5 2>&1 |
  grep -v '^This plugin does not support' | sed 's/^/  /' | tee -a "$summary"
say "(load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
