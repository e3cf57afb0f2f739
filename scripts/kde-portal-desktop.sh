#!/usr/bin/env bash
# Runs a command inside a private, headless KDE Plasma desktop: KWin on a virtual output, its
# own D-Bus session, and xdg-desktop-portal with the KDE backend, so global shortcuts and
# keystrokes go through the same portals as on a real Plasma session. HOME and the XDG
# directories are temporary; nothing of the real user's desktop is touched.
# Usage: scripts/kde-portal-desktop.sh COMMAND [ARGS...]
# KWin refuses to run as root: as root the command runs as the unprivileged user
# $VELLOBY_KDE_USER (created when missing), which must be able to read the build directory.
set -euo pipefail
source "$(dirname "$(readlink -f "$0")")/desktop-teardown.sh"
desktop_require kwin_wayland /usr/libexec/xdg-desktop-portal \
  /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde dbus-run-session busctl

user=${VELLOBY_KDE_USER:-velloby-ci}
if [ "$(id -u)" = 0 ] && [ -z "${VELLOBY_KDE_INNER:-}" ]; then
  id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
  exec runuser -u "$user" -- env VELLOBY_KDE_INNER=1 PATH="$PATH" "$0" "$@"
fi

if [ -z "${VELLOBY_KDE_INNER2:-}" ]; then
  tmp=$(mktemp -d /tmp/velloby-kde.XXXXXX)
  desktop_folder "$tmp" "VELLOBY_KDE_INNER2=$tmp"
  desktop_on_exit
  chmod 700 "$tmp"
  mkdir -p "$tmp/rt" "$tmp/home/.config" "$tmp/home/.local/share" "$tmp/home/.cache" "$tmp/bin"
  chmod 700 "$tmp/rt"
  desktop_mask_document_portal "$tmp/home"
  # The installed kwin_wayland carries a file capability that containers may refuse to exec
  # (EPERM); a plain copy has none. Its name must stay kwin_wayland: KWin checks it.
  cp /usr/bin/kwin_wayland "$tmp/bin/kwin_wayland"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u VELLOBY_TEST_DESKTOP \
    HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/rt" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache" \
    VELLOBY_KDE_INNER2="$tmp" dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

tmp=$VELLOBY_KDE_INNER2
desktop_on_exit
wait_for() { # tries a command every 50 ms for up to 15 s
  for _ in $(seq 300); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "kde desktop: timed out waiting for: $*" >&2
  return 1
}

export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland KWIN_COMPOSE=Q QT_QUICK_BACKEND=software
"$tmp/bin/kwin_wayland" --virtual --width 1280 --height 800 --socket wayland-velloby \
  --no-lockscreen >"$tmp/kwin.log" 2>&1 &
desktop_track $!
wait_for test -S "$XDG_RUNTIME_DIR/wayland-velloby" || { cat "$tmp/kwin.log" >&2; exit 1; }
export WAYLAND_DISPLAY=wayland-velloby
# The desktop's own services are Qt programs on this compositor, whatever platform the command
# under test asks Qt for (the test desktops export xcb or offscreen).
QT_QPA_PLATFORM=wayland dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP \
  XDG_SESSION_TYPE QT_QPA_PLATFORM

/usr/libexec/xdg-desktop-portal >"$tmp/xdp.log" 2>&1 &
desktop_track $!
QT_QPA_PLATFORM=wayland /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde >"$tmp/xdpk.log" 2>&1 &
desktop_track $!
wait_for busctl --user status org.freedesktop.portal.Desktop
wait_for busctl --user status org.freedesktop.impl.portal.desktop.kde
export VELLOBY_KDE_DESKTOP=1
status=0
"$@" || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
  echo "--- kwin log (tail)" >&2; tail -n 20 "$tmp/kwin.log" >&2 || true
  echo "--- portal logs (tail)" >&2; tail -n 20 "$tmp/xdp.log" "$tmp/xdpk.log" >&2 || true
fi
exit "$status"
