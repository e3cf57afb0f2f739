#!/usr/bin/env bash
# Builds and runs the footprint and latency benchmark of the tray application on the private
# test desktop. Usage: scripts/bench-footprint.sh [BUILD_DIR] [IDLE_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build} idle=${2:-10}
cmake --build "$build" --target velloby-bench-footprint
exec scripts/test-desktop.sh "$build/bench/footprint/velloby-bench-footprint" "$idle"
