#!/usr/bin/env bash
# Runs an installed orvexctl: with --visa=sim (in both forms) it lists the
# built-in system's ORVEX-2 and says once on stderr that it talks to the
# simulator; without a choice it uses the system's VISA only, never the
# simulator installed with it; its manual page is installed beside it; so
# is its bash completion, which completes -r with the simulator's module.
# usage: run_installed_orvexctl.sh TREE   (TREE holds bin/orvexctl)
set -euo pipefail
tree=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
run() {
  (cd "$work" && env -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM -u ORVEX_SIM_PRIVATE -u LD_LIBRARY_PATH \
    XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" LC_ALL=C.UTF-8 \
    timeout 20 "$tree/bin/orvexctl" "$@" >"$work/out" 2>"$work/err")
}
expected=$(printf 'VXI0::24::INSTR\tVXI0\t0\t5\t24\tORVEX-2')
notice="orvexctl: talking to the simulated VXI system ($tree/lib/orvex/libvisasim.so), not to an instrument"
for form in "--visa=sim" "--visa sim"; do
  # shellcheck disable=SC2086
  run $form list || { echo "orvexctl $form list failed: $(cat "$work/err")"; status=1; }
  [ "$(cat "$work/out")" = "$expected" ] || { echo "orvexctl $form list printed '$(cat "$work/out")'"; status=1; }
  [ "$(cat "$work/err")" = "$notice" ] || { echo "orvexctl $form list said '$(cat "$work/err")'"; status=1; }
done

# No choice: the system's VISA only. On a machine without one that is exit 1
# with the line that says where it looked; with one, never the simulator.
code=0
run --json list || code=$?
if [ "$code" -eq 1 ]; then
  grep -q '^orvexctl: no VISA library found (looked for libvisa.so, .*); --visa=sim (or visa = sim in orvex.conf) runs the simulator$' "$work/err" ||
    { echo "orvexctl without a choice said '$(cat "$work/err")'"; status=1; }
  grep -q '"kind":"visa"' "$work/out" || { echo "orvexctl --json printed '$(cat "$work/out")'"; status=1; }
elif grep -q '"simulator":true' "$work/out" || grep -q libvisasim "$work/err"; then
  echo "the installed orvexctl used the simulator unasked: $(cat "$work/out") $(cat "$work/err")"
  status=1
fi

page=$(find "$tree" -path '*/man1/orvexctl.1.gz' | head -1)
if [ -z "$page" ] || ! zcat "$page" | grep -q '^\.TH ORVEXCTL 1'; then
  echo "no manual page orvexctl(1) in $tree"
  status=1
fi
completion=$tree/share/bash-completion/completions/orvexctl
completed=$(cd "$work" && env -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM -u ORVEX_SIM_PRIVATE -u LD_LIBRARY_PATH \
  XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" LC_ALL=C.UTF-8 \
  timeout 20 bash --norc --noprofile -c 'source "$1" && COMP_LINE="$2 --visa=sim -r " &&
    COMP_POINT=${#COMP_LINE} && COMP_WORDS=("$2" --visa = sim -r "") && COMP_CWORD=5 &&
    _orvexctl && echo "${COMPREPLY[*]}"' bash "$completion" "$tree/bin/orvexctl" 2>&1) ||
  { echo "no bash completion of orvexctl at $completion: $completed"; status=1; }
[ "$completed" = "VXI0::24::INSTR" ] || { echo "the installed completion gave '$completed' for -r"; status=1; }
[ "$status" -eq 0 ] && echo "installed orvexctl lists the module on the simulator only when asked; its manual page and completion are there"
exit "$status"
