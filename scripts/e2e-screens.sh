#!/usr/bin/env bash
# Takes the screen pictures of a correction as the user sees it — the tray menu, the heads-up
# display while the provider works, the preview next to the pointer — by running the end-to-end
# tests that reach those moments on the private test desktop. The PNGs, numbered in the order
# they happen, land in OUTPUT_DIR.   Usage: scripts/e2e-screens.sh [OUTPUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/docs/screenshots}")
cmake --build "$root/build" --target tst_e2ecorrection
mkdir -p "$out"
rm -f "$out"/e2e-*.png
E2E_SCREENSHOT_DIR="$out" "$root/scripts/test-desktop.sh" \
  "$root/build/tests/e2e/tst_e2ecorrection" \
  "replacesSelection:polish menu item" switchedWindowGetsPreviewWithoutReplace \
  "previewNextToPointer:Return replaces"
ls "$out"/e2e-*.png
