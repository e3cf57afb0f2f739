#!/usr/bin/env bash
# Every test that needs one of the private desktops, started outside all of them, must say why
# and end with 77 (CTest's "Not Run"), never fail and never pass. The desktop markers, displays
# and bus are taken away; QT_QPA_PLATFORM is what CTest gives an X11 desktop test.
# Usage: not-run-outside-desktop.sh TEST_BINARY...
set -uo pipefail
failures=0
for test in "$@"; do
  out=$(env -u VELLOBY_TEST_DESKTOP -u VELLOBY_WAYLAND_DESKTOP -u VELLOBY_KDE_DESKTOP \
    -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=xcb \
    timeout 60 "$test" 2>&1)
  status=$?
  name=$(basename "$test")
  if [ "$status" -eq 77 ] && grep -q '^NOT RUN: ' <<<"$out"; then
    echo "ok: $name says: $(grep -m1 '^NOT RUN: ' <<<"$out")"
  else
    echo "FAIL: $name outside its desktop ended with $status, not 77 with a NOT RUN line:" >&2
    head -n 20 <<<"$out" >&2
    failures=$((failures + 1))
  fi
done
[ "$#" -gt 0 ] || { echo "FAIL: no test binaries given" >&2; exit 1; }
exit $((failures > 0))
