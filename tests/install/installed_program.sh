# Sourced by the scripts that run an installed program: a scratch folder
# ($work) that goes, with the program, when the script ends, and
# start_installed PROGRAM, which starts it offscreen on the simulator
# installed with it, in a session of its own (settings, journal, runtime
# folder, trace in $work), its output in $work/output and its pid in $pid.
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

start_installed() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM \
    QT_QPA_PLATFORM=offscreen ORVEX_SIM_PRIVATE=1 ORVEX_SIM_TRACE="$work/trace" \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \
    "$1" --visa=sim >"$work/output" 2>&1 &
  pid=$!
}

# Waits until the program started by start_installed has opened the module
# (it is opened at start and read at once: 15 s at most) and gone a few of
# its own ticks (100 ms each) past the first paint and what follows it; ends
# the script with what it wrote when it ended or opened nothing.
# usage: wait_until_polling WHAT (how the failure names the program)
wait_until_polling() {
  local what=$1
  for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    [ "$(grep -c 'viOpen(.*"VXI0::24::INSTR"' "$work/trace" 2>/dev/null)" -ge 2 ] && break
    sleep 0.1
  done
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$what ended; it wrote:"
    cat "$work/output"
    exit 1
  fi
  if [ "$(grep -c 'viOpen(.*"VXI0::24::INSTR"' "$work/trace")" -lt 2 ]; then
    echo "$what did not open the module; it wrote:"
    cat "$work/output"
    exit 1
  fi
}
