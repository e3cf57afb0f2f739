#!/usr/bin/env bash
# Pictures of the application shell for review: every Preferences pane in light and dark
# palettes, and the real tray menu opened on the private test desktop.
# Usage: scripts/shell-screenshots.sh [OUTDIR]   (build first: velloby, velloby-shell-gallery)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/screenshots/shell}")
mkdir -p "$out"

if [ -z "${VELLOBY_TEST_DESKTOP:-}" ]; then
  exec "$root/scripts/test-desktop.sh" "$0" "$out"
fi

gallery="$root/build/tools/shell-gallery/velloby-shell-gallery"
"$gallery" panes "$out"

# The tray menu of the real application, with a provider set up so that no window opens.
export XDG_CONFIG_HOME=$(mktemp -d)
export QUORKIT_BASE_URL=http://127.0.0.1:9
mkdir -p "$XDG_CONFIG_HOME/velloby"
cat >"$XDG_CONFIG_HOME/velloby/settings.json" <<'JSON'
{"hasShownPrivacyNotice": true, "hasShownUpdatePrompt": true, "ai.provider": "custom",
 "ai.customBaseURL": "http://127.0.0.1:9/v1", "ai.model.custom": "local"}
JSON
"$root/build/velloby" >"$out/velloby.log" 2>&1 &
app=$!
icon=""
for _ in $(seq 100); do
  icon=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Velloby": ("velloby" "Velloby")  2[0-9]x2[0-9].*/\1/p' | head -n1)
  [ -n "$icon" ] && break
  sleep 0.1
done
if [ -n "$icon" ]; then
  eval "$(xdotool getwindowgeometry --shell "$icon")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
  sleep 1
  "$gallery" screen "$out/tray-menu.png"
  xdotool key Escape
else
  echo "no tray icon appeared" >&2
fi
kill "$app"
wait "$app" || true
