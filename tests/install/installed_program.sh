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
