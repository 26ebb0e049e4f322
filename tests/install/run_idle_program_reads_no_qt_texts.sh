#!/usr/bin/env bash
# The installed program, up and polling with no pop-up or menu opened, has not
# read Qt's translations file: Qt's Russian texts are read when Qt first asks
# for one (the texts themselves are checked by the program's tests).
# usage: run_idle_program_reads_no_qt_texts.sh TREE
set -euo pipefail
source "$(dirname "$0")/installed_program.sh"

start_installed "$1/bin/orvex"
wait_until_polling "the program"
if grep -q 'translations/qtbase' "/proc/$pid/maps"; then
  echo "the idle program has Qt's translations mapped:"
  grep 'translations/' "/proc/$pid/maps"
  exit 1
fi
echo "polling, and Qt's translations not read"
