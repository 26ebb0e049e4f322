#!/usr/bin/env bash
# A small C program built against an installed tree's developer files, once
# with pkg-config and once with CMake's find_package(tlorvex), then run on the
# simulated VXI system: both print what the driver did.
# usage: check_dev_client.sh TREE CLIENT_SOURCE_DIR CMAKE SIMULATOR [FLAGS]
#   FLAGS: compiler and linker flags the tree's libraries need of a program
#   (a sanitizer build's instrumentation)
set -euo pipefail
tree=$(realpath "$1") source=$2 cmake=$3 simulator=$4 extra=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
pcdir=$(dirname "$(find "$tree" -name tlorvex.pc | head -1)")

run_client() {  # the program's output on the simulator, in a scratch home
  (cd "$work" && env -u LD_LIBRARY_PATH -u ORVEX_SIM_SYSTEM ORVEX_VISA_LIBRARY="$simulator" \
    ORVEX_SIM_PRIVATE=1 XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    XDG_RUNTIME_DIR="$work" HOME="$work" timeout 10 "$1")
}

# pkg-config, as an engineer types it.
flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs tlorvex)
# shellcheck disable=SC2086
if cc -std=c11 -Wall -Wextra -Werror $extra -o "$work/client-pc" "$source/client.c" $flags; then
  if ! diff <(run_client "$work/client-pc" 2>&1) "$source/expected_output.txt"; then
    echo "the program built with pkg-config ($flags) printed the above (< printed, > expected)"
    status=1
  fi
else
  echo "the program does not build with pkg-config: $flags"
  status=1
fi

# CMake's package, found through the tree's prefix.
if "$cmake" -S "$source" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$tree" -DCMAKE_C_FLAGS="-Werror $extra" \
  -DCMAKE_EXE_LINKER_FLAGS="$extra" \
  >"$work/cmake.log" 2>&1 && "$cmake" --build "$work/cmake" >>"$work/cmake.log" 2>&1; then
  if ! diff <(run_client "$work/cmake/client" 2>&1) "$source/expected_output.txt"; then
    echo "the program built with find_package(tlorvex) printed the above (< printed, > expected)"
    status=1
  fi
else
  cat "$work/cmake.log"
  echo "the program does not build with find_package(tlorvex)"
  status=1
fi
[ "$status" -eq 0 ] && echo "the C program built with pkg-config and with CMake drives the module"
exit "$status"
