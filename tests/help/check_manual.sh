#!/usr/bin/env bash
# Checks the compiled operator's manual with tools that are not ours.
#   check_manual.sh pages    CHM HTML_DIR  every source file of the manual is in the CHM (chmls)
#   check_manual.sh contents HTML_DIR      every page is in the contents and linked from the
#                                          front page; every link of the contents and the
#                                          index names an existing page
#   check_manual.sh charset  HTML_DIR      every page declares UTF-8 early enough for a viewer
#   check_manual.sh clean    LOG           the last chmcmd run gave no warning or error
set -u
mode=${1:-}
fail=0
problem() { echo "$*" >&2; fail=1; }

case "$mode" in
pages)
  chm=$2 dir=$3
  [ -f "$chm" ] || { echo "no $chm: build the orvex_help target" >&2; exit 1; }
  listing=$(chmls -n list "$chm" 2>&1) || { echo "chmls failed on $chm:" >&2; echo "$listing" >&2; exit 1; }
  for f in "$dir"/*; do
    name=$(basename "$f")
    [ "$name" = ORVEX.hhp ] && continue  # the project is compiled, not stored
    grep -qxF "/$name" <<<"$listing" || problem "$name is not in $chm"
  done
  ;;
contents)
  dir=$2
  for f in "$dir"/*.html; do
    name=$(basename "$f")
    grep -q "name=\"Local\" value=\"$name\"" "$dir/toc.hhc" || problem "$name is not in toc.hhc"
    # The viewer shows no contents pane: the front page's list is the way in.
    [ "$name" = index.html ] || grep -q "href=\"$name\"" "$dir/index.html" ||
      problem "$name is not linked from index.html"
  done
  for sitemap in toc.hhc index.hhk; do
    while read -r target; do
      [ -f "$dir/$target" ] || problem "$sitemap links to missing $target"
    done < <(grep -o 'name="Local" value="[^"#]*' "$dir/$sitemap" | sed 's/.*value="//')
  done
  ;;
charset)
  dir=$2
  for f in "$dir"/*.html "$dir"/*.hhc "$dir"/*.hhk; do
    # Viewers look for the declaration in the first 1024 bytes.
    head -c 1024 "$f" | grep -qiE 'charset="?utf-8' || problem "$(basename "$f") declares no UTF-8 charset"
    iconv -f UTF-8 -t UTF-8 "$f" >/dev/null 2>&1 || problem "$(basename "$f") is not valid UTF-8"
  done
  ;;
clean)
  log=$2
  [ -f "$log" ] || { echo "no $log: build the orvex_help target" >&2; exit 1; }
  if grep -E 'Warning|Error' "$log" >&2; then fail=1; fi
  ;;
*)
  echo "usage: $0 pages|contents|charset|clean ..." >&2
  exit 2
  ;;
esac
exit $fail
