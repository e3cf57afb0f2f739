#!/usr/bin/env bash
# Runs a command inside a private, throw-away headless Wayland desktop: sway on the wlroots
# headless backend with the pixman renderer, its bar as the tray host, a private D-Bus session,
# the accessibility bus, and HOME, XDG_RUNTIME_DIR and the XDG folders in a temporary folder.
# sway refuses to run as root, so as root everything runs as an unprivileged user (created on
# first use; VELLOBY_WL_USER names it). Usage: scripts/wayland-desktop.sh COMMAND [ARGS...]
# The command sees WAYLAND_DISPLAY, SWAYSOCK and VELLOBY_WAYLAND_DESKTOP=1.
set -euo pipefail
user=${VELLOBY_WL_USER:-velloby-ci}
script=$(readlink -f "$0")
source "$(dirname "$script")/desktop-teardown.sh"
desktop_require sway swaybar swaymsg dbus-run-session busctl

if [ "$(id -u)" = 0 ] && [ -z "${VELLOBY_WL_STAGE:-}" ]; then
  id "$user" >/dev/null 2>&1 || useradd --system --create-home --shell /usr/sbin/nologin "$user"
  # The user's own environment, not root's: only what the tests need is passed on.
  exec runuser -u "$user" -- env VELLOBY_WL_STAGE=user PATH="$PATH" \
    ${E2E_SCREENSHOT_DIR:+E2E_SCREENSHOT_DIR="$E2E_SCREENSHOT_DIR"} "$script" "$@"
fi

if [ "${VELLOBY_WL_STAGE:-user}" != inner ]; then
  tmp=$(mktemp -d /tmp/velloby-wayland.XXXXXX)
  desktop_folder "$tmp" "VELLOBY_WL_TMP=$tmp"
  desktop_on_exit
  mkdir -p "$tmp/rt" "$tmp/home/.config" "$tmp/home/.local/share" "$tmp/home/.cache"
  chmod 700 "$tmp" "$tmp/rt"
  desktop_mask_document_portal "$tmp/home"
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u SWAYSOCK -u XDG_SESSION_TYPE \
    HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/rt" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache" \
    VELLOBY_WL_STAGE=inner VELLOBY_WL_TMP="$tmp" dbus-run-session -- "$script" "$@" || status=$?
  exit "$status"
fi

tmp=$VELLOBY_WL_TMP
cat > "$tmp/sway.conf" <<'CONF'
output HEADLESS-1 resolution 1280x800 position 0 0
xwayland disable
default_border pixel 2
bar {
    tray_output *
}
CONF
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 \
  sway -c "$tmp/sway.conf" > "$tmp/sway.log" 2>&1 &
desktop_on_exit
desktop_track $!

wait_for() { # tries a command every 50 ms for up to 10 s
  for _ in $(seq 200); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  echo "wayland desktop: timed out waiting for: $*" >&2
  cat "$tmp/sway.log" >&2
  return 1
}
wait_for sh -c 'ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock'
export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n1)
wait_for swaymsg -t get_version
export WAYLAND_DISPLAY=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v lock | head -n1)
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
wait_for busctl --user status org.kde.StatusNotifierWatcher
dbus-update-activation-environment WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP SWAYSOCK
busctl --user set-property org.a11y.Bus /org/a11y/bus org.a11y.Status IsEnabled b true \
  >/dev/null 2>&1 || true
export QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 GDK_BACKEND=wayland
export VELLOBY_WAYLAND_DESKTOP=1
"$@"
