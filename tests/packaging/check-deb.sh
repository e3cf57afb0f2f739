#!/usr/bin/env bash
# Usage: check-deb.sh BUILD_DIR VERSION [install]   (exit 77: no package built, not run)
# Without "install": the package's fields and files, and the program run from the unpacked
# package. With "install" (as root, on a disposable machine): installed with dpkg, run from
# /usr/bin and removed again.
set -euo pipefail
build=$1
version=$2
mode=${3:-check}
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(ls "$build"/packages/velloby_"$version"_*.deb 2>/dev/null | head -n1 || true)
if [ -z "$deb" ]; then
  echo "no package in $build/packages (run make package); skipped"
  exit 77
fi

if [ "$mode" = install ]; then
  [ "$(id -u)" = 0 ] || fail "installing the package needs root"
  dpkg -i "$deb" >/dev/null || fail "dpkg -i"
  trap 'dpkg -r velloby >/dev/null 2>&1 || true' EXIT
  out=$(QT_QPA_PLATFORM=offscreen /usr/bin/velloby --version) || fail "velloby --version"
  echo "$out" | grep -q "$version" || fail "velloby --version printed: $out"
  dpkg -r velloby >/dev/null || fail "dpkg -r"
  [ ! -e /usr/bin/velloby ] || fail "/usr/bin/velloby is left after dpkg -r"
  trap - EXIT
  echo "installed, ran and removed: $out"
  exit 0
fi

[ "$(dpkg-deb -f "$deb" Package)" = velloby ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
# Computed by dpkg-shlibdeps from the libraries the binary links, plus the few named by hand.
for p in libc6 libqt6widgets6 libqt6network6 libqt6dbus6 libqt6svg6 libqcoro6core0 \
         libqcoro6network0 libsecret-1-0 libatspi2.0-0 libxcb1 libxcb-xtest0 libxcb-keysyms1 \
         libxcb-xinput0 hicolor-icon-theme; do
  echo "$depends" | grep -Eq "(^|, )$p( |,|$)" || fail "Depends lacks $p: $depends"
  # Every dependency names a real Debian package (installed here by install-deps.sh).
  dpkg-query -W "$p" >/dev/null 2>&1 || fail "$p is not an installed package"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in gnome-keyring at-spi2-core; do
  echo "$recommends" | grep -Eq "(^|, )$p( |,|$)" || fail "Recommends lacks $p: $recommends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for f in ./usr/bin/velloby ./usr/share/applications/com.quorvane.velloby.desktop \
         ./usr/share/metainfo/com.quorvane.velloby.metainfo.xml \
         ./usr/share/icons/hicolor/scalable/apps/com.quorvane.velloby.svg \
         ./usr/share/man/man1/velloby.1.gz ./usr/share/doc/velloby/copyright \
         ./usr/share/doc/velloby/changelog.gz; do
  echo "$contents" | grep -qx "$f" || fail "package lacks $f"
done

# The packaged program runs from its installed layout (unpacked, not installed).
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
out=$(QT_QPA_PLATFORM=offscreen "$unpacked/usr/bin/velloby" --version) || fail "unpacked velloby --version"
echo "$out" | grep -q "$version" || fail "unpacked velloby --version printed: $out"

echo "package OK: $deb"
