#!/usr/bin/env bash
# Runs an installed program offscreen against the simulator installed with it
# until it shows its main panel and opens the module, then checks that every
# file of the project it maps lies inside its own tree and none in FORBIDDEN
# folders (the build tree, the tree it was moved from).
# usage: run_installed.sh TREE PROGRAM [FORBIDDEN...]
set -euo pipefail
tree=$(realpath "$1")
program=$2
shift 2
source "$(dirname "$0")/installed_program.sh"
cd "$work"
start_installed "$program"

# The panels are loaded before the module is opened: the driver's open of the
# module, after discovery's, shows the main panel is up. 15 s at most.
reached=no
for _ in $(seq 150); do
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  if [ -f "$work/trace" ] && [ "$(grep -c 'viOpen(.*"VXI0::24::INSTR"' "$work/trace")" -ge 2 ]; then
    reached=yes
    break
  fi
  sleep 0.1
done
if [ "$reached" != yes ]; then
  echo "the installed program did not reach its main panel; it wrote:"
  cat "$work/output"
  exit 1
fi

maps=$(awk '$6 ~ /^\// {print $6}' "/proc/$pid/maps" | sort -u)
status=0
for library in libtlorvex.so.1 libvisabind.so libvisasim.so; do
  mapped=$(grep "/$library\$" <<<"$maps" || true)
  case $mapped in
    "$tree"/*) ;;
    *)
      echo "$library mapped from '${mapped:-nowhere}', not from $tree"
      status=1
      ;;
  esac
done
for forbidden in "$@"; do
  forbidden=$(realpath -m "$forbidden")
  if grep -q "^$forbidden/" <<<"$maps"; then
    echo "files mapped from $forbidden:"
    grep "^$forbidden/" <<<"$maps"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "main panel reached; project files mapped from $tree only"
exit "$status"
