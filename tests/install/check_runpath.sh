#!/usr/bin/env bash
# Every ELF file under the given folders carries only $ORIGIN-based RUNPATH
# (and RPATH) entries: an empty entry is the working directory to the loader,
# and an absolute or relative one lets files outside the tree be loaded.
# usage: check_runpath.sh READELF FOLDER...
set -euo pipefail
readelf=$1
shift
checked=0
bad=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
  checked=$((checked + 1))
  while IFS= read -r paths; do
    entries=()
    IFS=: read -r -a entries <<<"$paths"
    # A trailing ':' leaves no element behind in read -a; count the colons.
    colons=${paths//[^:]/}
    if [ -z "$paths" ] || [ ${#colons} -ge ${#entries[@]} ]; then
      echo "$file: empty entry in [$paths]"
      bad=$((bad + 1))
      continue
    fi
    for entry in "${entries[@]}"; do
      case $entry in
        '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        *)
          echo "$file: entry '$entry' in [$paths] is not \$ORIGIN-based"
          bad=$((bad + 1))
          ;;
      esac
    done
  done < <("$readelf" -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
done < <(find "$@" -type f -print0)
if [ "$checked" -eq 0 ]; then
  echo "no ELF file found under $*"
  exit 1
fi
echo "$checked ELF files checked under $*"
[ "$bad" -eq 0 ]
