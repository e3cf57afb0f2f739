#!/usr/bin/env bash
# Builds the screenshot gallery tool and runs it on the private test desktop; the PNGs of the
# heads-up display and the preview panel (light and dark) land in OUTPUT_DIR.
# Usage: scripts/gallery.sh [OUTPUT_DIR]   (default: build/gallery)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/gallery}")
cmake --build "$root/build" --target velloby-gallery
mkdir -p "$out"
"$root/scripts/test-desktop.sh" "$root/build/tools/gallery/velloby-gallery" "$out"
ls "$out"
