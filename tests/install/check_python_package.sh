#!/usr/bin/env bash
# The Python package orvex of an installed tree, in Debian's Python: found in
# the folder given, it loads the driver of that same tree and drives the
# simulated VXI system installed with it (visa="sim").
# usage: check_python_package.sh PYTHON TREE PACKAGE_FOLDER
#   ORVEX_SANITIZER_PRELOAD: the sanitizers' run-time, for a sanitizer build's
#   libraries in a Python that is not instrumented
set -euo pipefail
preload=()
[ -z "${ORVEX_SANITIZER_PRELOAD:-}" ] ||
  preload=(LD_PRELOAD="$ORVEX_SANITIZER_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
python=$1 tree=$(realpath "$2") folder=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -f "$folder/orvex/__init__.py" ] || { echo "no Python package orvex in $folder"; exit 1; }
session=$(cd "$work" && env -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM -u LD_LIBRARY_PATH \
  PYTHONPATH="$folder" PYTHONDONTWRITEBYTECODE=1 ORVEX_SIM_PRIVATE=1 XDG_STATE_HOME="$work/state" \
  XDG_CONFIG_HOME="$work/config" HOME="$work" "${preload[@]}" timeout 20 "$python" -c '
import orvex, orvex._driver as d
print(d.library_folder())
with orvex.Module.open(visa="sim") as m:
    m.on(3)
    print(m.resource, [k + 1 for k, s in enumerate(m.states()) if s is orvex.State.ON])
' 2>&1) || { echo "the Python session failed: $session"; exit 1; }
expected="$tree/lib/orvex
VXI0::24::INSTR [3]"
if [ "$session" != "$expected" ]; then
  echo "the Python session printed:"
  echo "$session"
  echo "expected:"
  echo "$expected"
  exit 1
fi
grep -q '"kind":"manual_cmd"' "$work/state/orvex/journal.jsonl" || { echo "no journal written"; exit 1; }
echo "the Python package of $tree drives the module with the tree's driver"
