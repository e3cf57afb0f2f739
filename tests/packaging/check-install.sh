#!/usr/bin/env bash
# Usage: check-install.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
src=$2
version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$src/resources/com.quorvane.velloby.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$src/resources/com.quorvane.velloby.metainfo.xml" \
  || fail "metainfo"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null || fail "cmake --install"

expected="./usr/bin/velloby
./usr/share/applications/com.quorvane.velloby.desktop
./usr/share/doc/velloby/changelog.gz
./usr/share/doc/velloby/copyright
./usr/share/icons/hicolor/scalable/apps/com.quorvane.velloby.svg
./usr/share/man/man1/velloby.1.gz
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
# The desktop entry's actions run options the program knows.
actions=$(grep -E '^Exec=velloby ' "$stage/usr/share/applications/com.quorvane.velloby.desktop" \
  | sed 's/^Exec=velloby //')
[ "$actions" = "--fix-clipboard
--preferences" ] || fail "desktop actions run: $actions"

# The manual page renders without a warning, and it and --help name the same commands and
# options.
manpage=$stage/usr/share/man/man1/velloby.1.gz
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manpage" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "velloby(1) warnings: $warnings"
help=$(QT_QPA_PLATFORM=offscreen "$stage/usr/bin/velloby" --help) || fail "velloby --help"
man_source=$(zcat "$manpage" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
options() { grep -oE -- '--[a-z][a-z-]+' | LC_ALL=C sort -u; }
man_options=$(echo "$man_source" | sed -n '/^\.SH OPTIONS/,/^\.SH [^O]/p' | options)
[ "$(echo "$help" | options)" = "$man_options" ] || fail "options in --help and velloby(1) differ:
$(diff <(echo "$help" | options) <(echo "$man_options"))"
commands=$(echo "$help" | sed -n '/^Commands:/,/^$/p' | awk '/^  [a-z]/ { print $1 }')
[ -n "$commands" ] || fail "--help lists no commands"
man_commands=$(echo "$man_source" | sed -n '/^\.SH COMMANDS/,/^\.SH /p' \
  | awk '/^\.TP/ { getline; sub(/^\.BR? /, ""); print $1 }')
[ "$commands" = "$man_commands" ] || fail "commands: --help has $commands, velloby(1) has $man_commands"
zcat "$stage/usr/share/doc/velloby/changelog.gz" > "$stage/changelog"
dpkg-parsechangelog -l "$stage/changelog" -S Version | grep -qx "$version" \
  || fail "the changelog's newest entry is not $version"
echo "install layout OK"
