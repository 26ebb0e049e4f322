#!/usr/bin/env bash
# The installed program without its SVG library (lib/orvex/liborvex-svg.so):
# it still comes up to its main panel, and says once that its windows go
# without the icon, instead of failing or crashing.
# usage: run_without_svg_library.sh TREE
set -euo pipefail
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

cp -a "$1" "$work/tree"
rm "$work/tree/lib/orvex/liborvex-svg.so"
env -u DISPLAY -u WAYLAND_DISPLAY -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM \
  QT_QPA_PLATFORM=offscreen ORVEX_SIM_PRIVATE=1 ORVEX_SIM_TRACE="$work/trace" \
  XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" \
  "$work/tree/bin/orvex" --visa=sim >"$work/output" 2>&1 &
pid=$!

# The icon is drawn once the first window has been painted: 15 s at most.
for _ in $(seq 150); do
  kill -0 "$pid" 2>/dev/null || break
  grep -q "no window icon" "$work/output" && break
  sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the program ended without its SVG library; it wrote:"
  cat "$work/output"
  exit 1
fi
if [ "$(grep -c "no window icon: .*liborvex-svg.so" "$work/output")" -ne 1 ]; then
  echo "the program did not say once that it has no window icon; it wrote:"
  cat "$work/output"
  exit 1
fi
if [ "$(grep -c 'viOpen(.*"VXI0::24::INSTR"' "$work/trace")" -lt 2 ]; then
  echo "the program did not open the module; it wrote:"
  cat "$work/output"
  exit 1
fi
echo "main panel reached without the SVG library; said once: $(grep "no window icon" "$work/output")"
