#!/usr/bin/env bash
# A client of the installed libtlorvex that makes no VISA choice (a C program,
# the Python package) gets the programs' choice on its first use: the system's
# VISA only, never the simulator installed beside it; ORVEX_VISA_LIBRARY=sim
# gives it the simulator.
# usage: run_installed_client.sh TREE PROBE
set -euo pipefail
tree=$(realpath "$1")
probe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
run() {
  (cd "$work" && env -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM -u LD_LIBRARY_PATH "$@" ORVEX_SIM_PRIVATE=1 \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \
    timeout 20 "$probe" "$tree/lib/orvex/libtlorvex.so" >"$work/out" 2>"$work/err")
}
run
no_visa=no
if grep -q '^status=0xBFFF009E$' "$work/out"; then
  no_visa=yes
  grep -q '^problem=no VISA library found (looked for libvisa.so, ' "$work/out" ||
    { echo "the client was told: $(cat "$work/out")"; status=1; }
  grep -q '^VISA: no VISA library found (looked for ' "$work/err" ||
    { echo "the client's stderr: '$(cat "$work/err")'"; status=1; }
elif grep -q '^simulator=1$' "$work/out"; then
  echo "the client got the simulator unasked: $(cat "$work/out")"
  status=1
fi
run ORVEX_VISA_LIBRARY=sim
grep -q '^status=0x00000000$' "$work/out" && grep -q '^simulator=1$' "$work/out" &&
  grep -q "^library=$tree/lib/orvex/libvisasim.so\$" "$work/out" ||
  { echo "with ORVEX_VISA_LIBRARY=sim the client got: $(cat "$work/out") $(cat "$work/err")"; status=1; }

# The installed panel without a choice: on a machine without a VISA library it
# says so in one line and goes on in demo mode (its message box waits).
(cd "$work" && exec env -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM -u LD_LIBRARY_PATH -u DISPLAY \
  QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
  XDG_RUNTIME_DIR="$work" "$tree/bin/orvex" >"$work/panel" 2>&1) &
panel=$!
said=no
for _ in $(seq 100); do
  if grep -q '^orvex: no VISA library found (looked for libvisa.so, ' "$work/panel"; then said=yes; break; fi
  kill -0 "$panel" 2>/dev/null || break
  sleep 0.1
done
if [ "$said" = yes ]; then
  kill -0 "$panel" 2>/dev/null || { echo "the installed panel ended: $(cat "$work/panel")"; status=1; }
elif grep -q visasim "$work/panel"; then
  echo "the installed panel used the simulator unasked: $(cat "$work/panel")"
  status=1
elif [ "$no_visa" = yes ]; then
  echo "with no VISA library the installed panel said: $(cat "$work/panel")"
  status=1
fi
kill -9 "$panel" 2>/dev/null || true
wait "$panel" 2>/dev/null || true

[ "$status" -eq 0 ] && echo "the installed driver's clients get the system's VISA only, the simulator when asked"
exit "$status"
