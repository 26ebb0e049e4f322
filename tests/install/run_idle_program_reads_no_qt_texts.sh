#!/usr/bin/env bash
# The installed program, up and polling with no pop-up or menu opened, has not
# read Qt's translations file: Qt's Russian texts are read when Qt first asks
# for one (the texts themselves are checked by the program's tests).
# usage: run_idle_program_reads_no_qt_texts.sh TREE
set -euo pipefail
source "$(dirname "$0")/installed_program.sh"

start_installed "$1/bin/orvex"
# The module is opened at start and read at once: 15 s at most.
for _ in $(seq 150); do
  kill -0 "$pid" 2>/dev/null || break
  [ "$(grep -c 'viOpen(.*"VXI0::24::INSTR"' "$work/trace" 2>/dev/null)" -ge 2 ] && break
  sleep 0.1
done
# Past the first paint and the aids added after it, by a few ticks.
for _ in $(seq 10); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the program ended; it wrote:"
  cat "$work/output"
  exit 1
fi
if [ "$(grep -c 'viOpen(.*"VXI0::24::INSTR"' "$work/trace")" -lt 2 ]; then
  echo "the program did not open the module; it wrote:"
  cat "$work/output"
  exit 1
fi
if grep -q 'translations/qtbase' "/proc/$pid/maps"; then
  echo "the idle program has Qt's translations mapped:"
  grep 'translations/' "/proc/$pid/maps"
  exit 1
fi
echo "polling, and Qt's translations not read"
