#!/usr/bin/env bash
# `make install PREFIX=/usr`, into a staging root (DESTDIR): the configuration
# file goes to /etc/orvex/orvex.conf and an administrator's edited file there
# is kept on the next install; the Python package goes to Debian's path for
# /usr; tlorvex.pc names /usr.
# usage: check_usr_install.sh CMAKE BUILD_TREE
set -euo pipefail
cmake=$1 build=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
status=0
fail() { echo "$*"; status=1; }
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null
conf=$root/etc/orvex/orvex.conf
[ -f "$conf" ] || fail "no /etc/orvex/orvex.conf"
[ ! -e "$root/usr/share/orvex/orvex.conf.example" ] || fail "an example under /usr as well"
[ -f "$root/usr/lib/python3/dist-packages/orvex/__init__.py" ] || fail "no Python package in /usr/lib/python3/dist-packages"
pc=$(find "$root/usr/lib" -name tlorvex.pc | head -1)
grep -qx 'prefix=/usr' "$pc" || fail "tlorvex.pc does not name /usr: $(grep '^prefix=' "$pc")"
echo "visa = sim" >>"$conf"
DESTDIR=$root "$cmake" --install "$build" --prefix /usr >/dev/null
[ "$(tail -1 "$conf")" = "visa = sim" ] || fail "a second install replaced the administrator's orvex.conf"
[ "$status" -eq 0 ] && echo "installed for /usr: /etc/orvex/orvex.conf (kept when edited), Python and pkg-config in place"
exit "$status"
