#!/usr/bin/env bash
# The driver's library exports exactly what its committed ABI list says, under
# the SONAME its ABI version gives.
# usage: check_exported_symbols.sh READELF LIBRARY LIST SONAME
set -euo pipefail
readelf=$1 library=$2 list=$3 expected_soname=$4
status=0
soname=$("$readelf" -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
[ "$soname" = "$expected_soname" ] || { echo "SONAME is '$soname', not '$expected_soname'"; status=1; }
expected=$(grep -v -e '^#' -e '^$' "$list" | LC_ALL=C sort)
# Defined dynamic symbols of every type, without version suffixes.
exported=$("$readelf" --dyn-syms -W "$library" |
  awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" && $7 != "UND" && $8 != "" {sub(/@.*/, "", $8); print $8}' | LC_ALL=C sort -u)
if [ "$exported" != "$expected" ]; then
  echo "exported names differ from $list (< list, > library):"
  diff <(echo "$expected") <(echo "$exported") || true
  status=1
fi
[ "$status" -eq 0 ] && echo "$(wc -l <<<"$exported") names exported as $list says, SONAME $soname"
exit "$status"
