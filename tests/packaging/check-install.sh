#!/usr/bin/env bash
# Usage: check-install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$src/resources/com.quorvane.velloby.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$src/resources/com.quorvane.velloby.metainfo.xml" \
  || fail "metainfo"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install"

expected="./usr/bin/velloby
./usr/share/applications/com.quorvane.velloby.desktop
./usr/share/icons/hicolor/scalable/apps/com.quorvane.velloby.svg
./usr/share/metainfo/com.quorvane.velloby.metainfo.xml"
actual=$(cd "$stage" && find . \( -type f -o -type l \) | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$actual"

[ -x "$stage/usr/bin/velloby" ] || fail "velloby is not executable"
desktop-file-validate "$stage/usr/share/applications/com.quorvane.velloby.desktop" \
  || fail "installed desktop entry"
grep -qx 'Exec=velloby' "$stage/usr/share/applications/com.quorvane.velloby.desktop" \
  || fail "Exec is not the installed binary"
grep -qx 'Icon=com.quorvane.velloby' "$stage/usr/share/applications/com.quorvane.velloby.desktop" \
  || fail "Icon does not name the installed icon"
grep -q '<launchable type="desktop-id">com.quorvane.velloby.desktop</launchable>' \
  "$stage/usr/share/metainfo/com.quorvane.velloby.metainfo.xml" || fail "launchable"
python3 -c 'import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); \
  assert d.documentElement.tagName == "svg"' \
  "$stage/usr/share/icons/hicolor/scalable/apps/com.quorvane.velloby.svg" || fail "icon is not SVG"
echo "install layout OK"
