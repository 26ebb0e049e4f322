#!/usr/bin/env bash
# Runs an installed orvexctl against the simulator installed with it: it lists
# the built-in system's ORVEX-2, its manual page is installed beside it, and
# so is its bash completion, which completes -r with that module.
# usage: run_installed_orvexctl.sh TREE   (TREE holds bin/orvexctl)
set -euo pipefail
tree=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
listed=$(cd "$work" && env -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM -u ORVEX_SIM_PRIVATE \
  XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" LC_ALL=C.UTF-8 \
  timeout 20 "$tree/bin/orvexctl" --visa=sim list 2>&1) || { echo "orvexctl list failed: $listed"; status=1; }
expected=$(printf 'VXI0::24::INSTR\tVXI0\t0\t5\t24\tORVEX-2')
[ "$listed" = "$expected" ] || { echo "orvexctl list printed '$listed'"; status=1; }
page=$(find "$tree" -path '*/man1/orvexctl.1.gz' | head -1)
if [ -z "$page" ] || ! zcat "$page" | grep -q '^\.TH ORVEXCTL 1'; then
  echo "no manual page orvexctl(1) in $tree"
  status=1
fi
completion=$tree/share/bash-completion/completions/orvexctl
completed=$(cd "$work" && env -u ORVEX_VISA_LIBRARY -u ORVEX_SIM_SYSTEM -u ORVEX_SIM_PRIVATE \
  XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work" LC_ALL=C.UTF-8 \
  timeout 20 bash --norc --noprofile -c 'source "$1" && COMP_LINE="$2 --visa=sim -r " &&
    COMP_POINT=${#COMP_LINE} && COMP_WORDS=("$2" --visa = sim -r "") && COMP_CWORD=5 &&
    _orvexctl && echo "${COMPREPLY[*]}"' bash "$completion" "$tree/bin/orvexctl" 2>&1) ||
  { echo "no bash completion of orvexctl at $completion: $completed"; status=1; }
[ "$completed" = "VXI0::24::INSTR" ] || { echo "the installed completion gave '$completed' for -r"; status=1; }
[ "$status" -eq 0 ] && echo "installed orvexctl lists the module; its manual page and completion are there"
exit "$status"
