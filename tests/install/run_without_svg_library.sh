#!/usr/bin/env bash
# The installed program without its SVG library (lib/orvex/liborvex-svg.so):
# it still comes up to its main panel, and says once that its windows go
# without the icon, instead of failing or crashing.
# usage: run_without_svg_library.sh TREE
set -euo pipefail
source "$(dirname "$0")/installed_program.sh"

cp -a "$1" "$work/tree"
rm "$work/tree/lib/orvex/liborvex-svg.so"
start_installed "$work/tree/bin/orvex"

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
