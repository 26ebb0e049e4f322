#!/usr/bin/env bash
# usage: run_a11y.sh PROGRAM SCRIPT
# Starts an X server, a D-Bus session with the accessibility bus, and the
# program on the simulator with Qt's accessibility on; then runs the AT-SPI
# script against it. Everything started here ends with the script.
set -uo pipefail
program=$1 script=$2
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' || { echo "missing python3-pyatspi (scripts/setup installs it)"; exit 1; }
scratch=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$scratch"' EXIT
# An X server of our own; another X server of the machine may take its display
# number in the same moment, so a server that does not answer is tried again.
start_display() {
  for attempt in 1 2 3; do
    : >"$scratch/display"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" \
      >"$scratch/xvfb.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
    if [ -s "$scratch/display" ]; then
      export DISPLAY=":$(head -1 "$scratch/display")"
      if command -v xdotool >/dev/null && xdotool getdisplaygeometry >/dev/null 2>&1; then return 0; fi
      command -v xdotool >/dev/null || return 0
    fi
    kill "$server" 2>/dev/null
  done
  echo "no X server answered (see $scratch/xvfb.log)"; cat "$scratch/xvfb.log"
  return 1
}
start_display || exit 1
export XDG_RUNTIME_DIR=$scratch ORVEX_SIM_SYSTEM= QT_QPA_PLATFORM=xcb
export ORVEX_PROGRAM=$program ORVEX_SCRIPT=$script
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi
run_once() {
  dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$XDG_RUNTIME_DIR/atspi.log" 2>&1 &
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$ORVEX_PROGRAM" >"$XDG_RUNTIME_DIR/orvex.log" 2>&1 &
    program=$!
    /usr/bin/python3 "$ORVEX_SCRIPT"
    result=$?
    kill $program 2>/dev/null; wait $program 2>/dev/null
    exit $result' 2>&1 | grep -v "Failed to set fd limit"
  return "${PIPESTATUS[0]}"
}
# A run whose program found no display (the X server went or never answered)
# is run once more on a new server; any other failure counts at once.
for attempt in 1 2; do
  run_once
  result=$?
  [ $result -eq 0 ] && exit 0
  grep -qE "no display|could not connect to display" "$scratch/orvex.log" || break
  echo "the program found no display on $DISPLAY; again on a new X server"
  kill "$server" 2>/dev/null
  start_display || break
done
echo "--- the program said:"; cat "$scratch/orvex.log"
exit $result
