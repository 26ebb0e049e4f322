#!/usr/bin/env bash
# Every ELF file under TREE gets each of the project's libraries it needs from
# TREE itself, as the dynamic loader resolves them (ldd), with no
# LD_LIBRARY_PATH to help: a library that lost its $ORIGIN RUNPATH, or one
# installed out of its place, is named here. A library no one can find is a
# failure too.
# usage: check_libraries_resolve.sh READELF TREE [FOLDER...]   (FOLDERs default to TREE)
set -euo pipefail
readelf=$1
tree=$(realpath "$2")
shift 2
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=("$tree")

# The project's libraries: the shared objects the tree holds, by file name.
declare -A ours=()
while IFS= read -r -d '' library; do
  ours[$(basename "$library")]=1
done < <(find "$tree" \( -type f -o -type l \) -name 'lib*.so*' -print0)
if [ ${#ours[@]} -eq 0 ]; then
  echo "no shared library of the project under $tree"
  exit 1
fi

checked=0 status=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
  needed=$("$readelf" -d "$file" 2>/dev/null | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  [ -n "$needed" ] || continue
  checked=$((checked + 1))
  resolved=$(env -u LD_LIBRARY_PATH -u LD_PRELOAD LC_ALL=C ldd "$file" 2>&1) || true
  while IFS= read -r name; do
    line=$(grep -F "	$name =>" <<<"$resolved" | head -1 || true)
    if [ -z "$line" ]; then
      # The loader lists a needed library it takes by path or from its cache
      # without "=>"; none of ours is named that way.
      [ -z "${ours[$name]:-}" ] || { echo "$file: $name is not resolved"; status=1; }
      continue
    fi
    path=$(sed -n 's/.*=> \(.*\) (0x[0-9a-f]*)$/\1/p' <<<"$line")
    if [ -z "$path" ]; then
      echo "$file: $name not found ($line)"
      status=1
    elif [ -n "${ours[$name]:-}" ]; then
      case $(realpath "$path") in
        "$tree"/*) ;;
        *) echo "$file: $name resolved to $path, outside $tree"; status=1 ;;
      esac
    fi
  done <<<"$needed"
done < <(find "${folders[@]}" -type f -print0)
if [ "$checked" -eq 0 ]; then
  echo "no dynamically linked ELF file under ${folders[*]}"
  exit 1
fi
[ "$status" -eq 0 ] &&
  echo "$checked ELF files under ${folders[*]}: every needed library resolved, the project's from $tree"
exit "$status"
