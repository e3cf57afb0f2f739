#!/usr/bin/env bash
# Builds and runs the real-application benchmark on the private test desktop.
# Usage: scripts/bench-realapps.sh [BUILD_DIR] [application…]
# VELLOBY_BENCH_BEFORE=<velloby binary> measures that build too, alternating with this one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
cmake --build "$build" --target velloby-bench-realapps
exec scripts/test-desktop.sh "$build/bench/realapps/velloby-bench-realapps" "$@"
