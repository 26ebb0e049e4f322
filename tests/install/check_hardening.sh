#!/usr/bin/env bash
# Every ELF file under FOLDER is built hardened: stack protector, full RELRO,
# immediate binding, PIE for executables, and (unless --nofortify is given,
# for builds without optimisation) fortified libc calls. hardening-check
# decides; the one answer accepted besides "yes" is a Fortify line saying
# there is nothing to fortify ("unknown") or that the compiler found no call
# it could check ("only unprotected functions found").
# usage: check_hardening.sh HARDENING_CHECK FOLDER [--nofortify]
set -euo pipefail
check=$1 folder=$2
shift 2
options=(--nocfprotection "$@")
checked=0 status=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] || continue
  checked=$((checked + 1))
  if report=$(LC_ALL=C "$check" "${options[@]}" "$file" 2>&1); then
    continue
  fi
  failing=$(grep -E ': no,|: no$' <<<"$report" | grep -v '(ignored)' || true)
  unexplained=$(grep -vE '^ Fortify Source functions: (unknown|no, only unprotected functions found)' \
    <<<"$failing" || true)
  if [ -n "$unexplained" ] || [ -z "$failing" ]; then
    echo "$report"
    status=1
  fi
done < <(find "$folder" -type f -print0)
if [ "$checked" -eq 0 ]; then
  echo "no ELF file found under $folder"
  exit 1
fi
echo "$checked ELF files under $folder checked by hardening-check ${options[*]}"
exit "$status"
