#!/usr/bin/env bash
# The Debian package: its control fields, its files, and its program run from
# a scratch root it is unpacked into.
# usage: check_package.sh READELF PACKAGE_FOLDER VERSION BUILD_TREE SOURCE_TREE
set -euo pipefail
here=$(dirname "$0")
readelf=$1 folder=$2 version=$3 build=$4 source=$5
shopt -s nullglob
debs=("$folder"/orvex_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one orvex_${version}_*.deb in $folder"; exit 1; }
deb=${debs[0]}
status=0
fail() { echo "$*"; status=1; }

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6core6 libchm1 libyaml-0-2 libstdc++6 libc6; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

grep -q qt6-translations-l10n <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks qt6-translations-l10n"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
for file in usr/bin/orvex usr/lib/orvex/libtlorvex.so usr/lib/orvex/libvisabind.so \
  usr/lib/orvex/libvisasim.so usr/share/orvex/orvex.uir usr/share/orvex/ORVEX.hlp \
  usr/share/orvex/ORVEX.chm usr/share/orvex/examples/one-orvex2.yaml \
  usr/share/applications/orvex.desktop usr/share/icons/hicolor/scalable/apps/orvex.svg \
  usr/share/man/man1/orvex.1.gz usr/bin/orvexctl usr/share/man/man1/orvexctl.1.gz; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
grep -qx 'Exec=orvex' "$root/usr/share/applications/orvex.desktop" || fail "desktop entry: no Exec=orvex"
grep -qx 'Icon=orvex' "$root/usr/share/applications/orvex.desktop" || fail "desktop entry: no Icon=orvex"
zcat "$root/usr/share/man/man1/orvex.1.gz" | grep -q '^\.TH ORVEX 1' || fail "orvex.1.gz is no manual page"
[ "$(env -u DISPLAY "$root/usr/bin/orvex" --version)" = "orvex $version" ] || fail "--version"

bash "$here/check_runpath.sh" "$readelf" "$root" || status=1
bash "$here/run_installed.sh" "$root/usr" "$root/usr/bin/orvex" "$build" "$source" || status=1
bash "$here/run_installed_orvexctl.sh" "$root/usr" || status=1
exit "$status"
