#!/usr/bin/env bash
# The installed program without its SVG library (lib/orvex/liborvex-svg.so),
# which only saving the timeline as SVG needs: it comes up to its main panel,
# opens the module and draws its window icon itself, with nothing to say.
# usage: run_without_svg_library.sh TREE
set -euo pipefail
source "$(dirname "$0")/installed_program.sh"

cp -a "$1" "$work/tree"
rm "$work/tree/lib/orvex/liborvex-svg.so"
start_installed "$work/tree/bin/orvex"

# The module is opened at start and read at once: 15 s at most.
for _ in $(seq 150); do
  kill -0 "$pid" 2>/dev/null || break
  [ "$(grep -c 'viOpen(.*"VXI0::24::INSTR"' "$work/trace" 2>/dev/null)" -ge 2 ] && break
  sleep 0.1
done
# Past the first paint, after which the icon is drawn, by a few of the
# panel's own ticks (100 ms each).
for _ in $(seq 10); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the program ended without its SVG library; it wrote:"
  cat "$work/output"
  exit 1
fi
if [ "$(grep -c 'viOpen(.*"VXI0::24::INSTR"' "$work/trace")" -lt 2 ]; then
  echo "the program did not open the module; it wrote:"
  cat "$work/output"
  exit 1
fi
if grep -qi "svg\|icon" "$work/output"; then
  echo "the program spoke of its SVG library or its icon, which need nothing of it:"
  cat "$work/output"
  exit 1
fi
echo "main panel reached without the SVG library, nothing said about it"
