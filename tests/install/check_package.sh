#!/usr/bin/env bash
# The Debian packages orvex and orvex-dev: lintian's verdict, their control
# fields, their files, and the program run from a scratch root they are
# unpacked into.
# usage: check_package.sh READELF PACKAGE_FOLDER VERSION DEB_VERSION BUILD_TREE SOURCE_TREE HARDENING PYTHON
#   HARDENING: "all", "nofortify" (a build without optimisation) or "none" (a
#   sanitizer build, whose instrumentation replaces the hardening flags)
set -euo pipefail
here=$(dirname "$0")
readelf=$1 folder=$2 version=$3 deb_version=$4 build=$5 source=$6 hardening=$7 python=$8
shopt -s nullglob
status=0
fail() { echo "$*"; status=1; }
the_deb() {
  local debs=("$folder/$1_${deb_version}"_*.deb)
  [ ${#debs[@]} -eq 1 ] || { echo "expected one $1_${deb_version}_*.deb in $folder" >&2; return 1; }
  echo "${debs[0]}"
}
deb=$(the_deb orvex)
dev=$(the_deb orvex-dev)

# lintian: no error and no warning, and with --pedantic (and the information
# tags, for a hardened build) nothing but what an override in the packages
# justifies (overridden hints are not shown). A build without the hardening
# flags has unfortified calls everywhere: that information is left out.
levels=(--fail-on error,warning,pedantic)
[ "$hardening" != all ] || levels=(-I --fail-on error,warning,info,pedantic)
verdict=$(lintian --pedantic "${levels[@]}" "$deb" "$dev" 2>&1 |
  { grep -v '^running with root privileges is not recommended!$' || true; }) ||
  fail "lintian failed:"$'\n'"$verdict"
[ "$status" -ne 0 ] || ! grep -q '^[EWIP]: ' <<<"$verdict" || fail "lintian reports:"$'\n'"$verdict"

[ "$(dpkg-deb -f "$deb" Version)" = "$deb_version" ] || fail "version is not $deb_version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6svg6 libqt6core6 libchm1 libyaml-0-2 libstdc++6 libc6 python3; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
grep -q qt6-translations-l10n <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks qt6-translations-l10n"
[ "$(dpkg-deb -f "$dev" Depends)" = "orvex (= $deb_version)" ] || fail "orvex-dev Depends: $(dpkg-deb -f "$dev" Depends)"
control=$(mktemp -d)
root=$(mktemp -d)
trap 'rm -rf "$root" "$control"' EXIT
dpkg-deb -e "$deb" "$control"
[ "$(cat "$control/conffiles" 2>/dev/null)" = /etc/orvex/orvex.conf ] || fail "conffiles is not /etc/orvex/orvex.conf"
# No ldconfig for a private folder; the Python package compiled on
# installation and cleaned before removal, by Debian's own tools.
for script in preinst postinst prerm postrm; do
  [ ! -e "$control/$script" ] || ! grep -q ldconfig "$control/$script" ||
    fail "orvex's $script calls ldconfig: $(cat "$control/$script")"
done
grep -q 'py3compile -p orvex' "$control/postinst" 2>/dev/null || fail "postinst does not compile the Python package"
grep -q 'py3clean -p orvex' "$control/prerm" 2>/dev/null || fail "prerm does not clean the Python package"
[ ! -e "$control/postrm" ] || fail "orvex has a postrm: $(cat "$control/postrm")"

dpkg -x "$deb" "$root"
dpkg -x "$dev" "$root"
for file in usr/bin/orvex usr/lib/orvex/libtlorvex.so.1 usr/lib/orvex/libvisabind.so \
  usr/lib/orvex/libvisasim.so usr/lib/orvex/liborvex-svg.so usr/lib/orvex/orvex-chm-reader \
  usr/share/orvex/orvex.uir \
  usr/share/orvex/ORVEX.hlp usr/share/orvex/ORVEX.chm usr/share/orvex/examples/one-orvex2.yaml \
  usr/share/applications/orvex.desktop usr/share/icons/hicolor/scalable/apps/orvex.svg \
  usr/share/metainfo/org.orvex_panel.orvex.metainfo.xml etc/orvex/orvex.conf \
  usr/share/man/man1/orvex.1.gz usr/bin/orvexctl usr/share/man/man1/orvexctl.1.gz \
  usr/include/tlorvex/tlorvex.h usr/include/tlorvex/tlorvex_journal.h usr/include/tlorvex/visa/visa.h \
  usr/lib/python3/dist-packages/orvex/__init__.py; do
  [ -f "$root/$file" ] || fail "the packages lack /$file"
done
for package in orvex orvex-dev; do
  for file in copyright changelog.Debian.gz changelog.gz; do
    [ -f "$root/usr/share/doc/$package/$file" ] || fail "$package lacks /usr/share/doc/$package/$file"
  done
done
[ -e "$root/usr/bin/orvex-chm-reader" ] && fail "orvex-chm-reader is installed as a command"
[ "$(readlink "$root/usr/lib/orvex/libtlorvex.so")" = libtlorvex.so.1 ] || fail "no link libtlorvex.so"
# Everything in the configuration file is a comment: installing changes nothing.
grep -v -e '^#' -e '^[[:space:]]*$' "$root/etc/orvex/orvex.conf" && fail "orvex.conf sets something"
grep -q '^#visa = ' "$root/etc/orvex/orvex.conf" || fail "orvex.conf does not explain visa"

metainfo=$root/usr/share/metainfo/org.orvex_panel.orvex.metainfo.xml
verdict=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli:"$'\n'"$verdict"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
grep -q '<launchable type="desktop-id">orvex.desktop</launchable>' "$metainfo" || fail "metainfo: no launchable"
grep -qx 'Exec=orvex' "$root/usr/share/applications/orvex.desktop" || fail "desktop entry: no Exec=orvex"
grep -qx 'Icon=orvex' "$root/usr/share/applications/orvex.desktop" || fail "desktop entry: no Icon=orvex"
zcat "$root/usr/share/man/man1/orvex.1.gz" | grep -q '^\.TH ORVEX 1' || fail "orvex.1.gz is no manual page"
[ "$(env -u DISPLAY "$root/usr/bin/orvex" --version)" = "orvex $version" ] || fail "--version"

bash "$here/check_runpath.sh" "$readelf" "$root" || status=1
bash "$here/check_libraries_resolve.sh" "$readelf" "$root" || status=1
case $hardening in
  all) bash "$here/check_hardening.sh" hardening-check "$root" || status=1 ;;
  nofortify) bash "$here/check_hardening.sh" hardening-check "$root" --nofortify || status=1 ;;
esac
bash "$here/run_installed.sh" "$root/usr" "$root/usr/bin/orvex" "$build" "$source" || status=1
bash "$here/run_installed_orvexctl.sh" "$root/usr" || status=1
bash "$here/check_python_package.sh" "$python" "$root/usr" "$root/usr/lib/python3/dist-packages" ||
  status=1
exit "$status"
