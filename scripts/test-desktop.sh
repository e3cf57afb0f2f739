#!/usr/bin/env bash
# Runs a command inside a private, throw-away desktop: Xvfb, jwm (window manager with a tray),
# a private D-Bus session, an unlocked keyring and the accessibility bus, with HOME and the XDG
# directories in a temporary folder. The real user's desktop, keyring, clipboard and settings
# are never touched.  Usage: scripts/test-desktop.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/desktop-teardown.sh"

if [ -z "${VELLOBY_TEST_DESKTOP_INNER:-}" ]; then
  desktop_require Xvfb jwm xprop dbus-run-session gnome-keyring-daemon busctl
  tmp=$(mktemp -d /tmp/velloby-desktop.XXXXXX)
  desktop_folder "$tmp" "VELLOBY_TEST_DESKTOP_INNER=$tmp"
  desktop_on_exit
  mkdir -p "$tmp/home" "$tmp/rt" "$tmp/home/.config" "$tmp/home/.local/share" "$tmp/home/.cache"
  chmod 700 "$tmp/rt"
  desktop_mask_document_portal "$tmp/home"
  status=0
  env -u DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE \
    HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/rt" \
    XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share" \
    XDG_CACHE_HOME="$tmp/home/.cache" VELLOBY_TEST_DESKTOP_INNER="$tmp" \
    dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

tmp=$VELLOBY_TEST_DESKTOP_INNER
desktop_on_exit

wait_for() { # tries a command every 20 ms for up to 10 s
  for _ in $(seq 500); do "$@" >/dev/null 2>&1 && return 0; sleep 0.02; done
  echo "test desktop: timed out waiting for: $*" >&2
  return 1
}

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/dpy" 2>"$tmp/xvfb.log" &
desktop_track $!
wait_for test -s "$tmp/dpy"
export DISPLAY=":$(head -n1 "$tmp/dpy")"

jwm >"$tmp/jwm.log" 2>&1 &
desktop_track $!
wait_for xprop -root _NET_SUPPORTING_WM_CHECK

printf %s test | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$tmp/keyring.log" 2>&1 &
desktop_track $!
wait_for busctl --user status org.freedesktop.secrets

busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b true \
  >/dev/null 2>&1 || true
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_QPA_PLATFORM=xcb
export VELLOBY_TEST_DESKTOP=1

"$@"
