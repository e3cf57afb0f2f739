#!/usr/bin/env bash
# Installs the Debian packages Velloby needs to build, run and test; only what is missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-svg-dev qcoro-qt6-dev libsecret-1-dev libatspi2.0-dev
  libx11-dev libxtst-dev libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-xinput-dev
  libxcb-res0-dev libxkbcommon-x11-dev x11-xkb-utils
  xvfb jwm xdotool xclip x11-utils dbus dbus-x11 gnome-keyring at-spi2-core libsecret-tools
  desktop-file-utils appstream
  dpkg-dev file debootstrap lintian man-db
  # Real applications for the end-to-end suite: GTK 3, GTK 4 and Qt 5 editors, gvim, emacs,
  # two terminals.
  mousepad gnome-text-editor featherpad vim-gtk3 emacs-lucid xterm xfce4-terminal
  # Wayland: protocol code generation, and the headless sway desktop of its end-to-end test.
  qt6-wayland qt6-wayland-dev libwayland-dev
  # Qt 5 applications (the Qt 5 editor above) as native Wayland clients.
  qtwayland5
  sway swaybg wl-clipboard wtype grim
  # A headless KDE Plasma desktop with its portals, for the GlobalShortcuts and RemoteDesktop tests.
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde
)
[ "$#" -gt 0 ] && packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
