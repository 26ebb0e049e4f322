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

wait_until_polling "the program without its SVG library"
if grep -qi "svg\|icon" "$work/output"; then
  echo "the program spoke of its SVG library or its icon, which need nothing of it:"
  cat "$work/output"
  exit 1
fi
echo "main panel reached without the SVG library, nothing said about it"
