#!/usr/bin/env bash
# Runs ctest with the given arguments and fails unless every selected test ran: a test that
# was skipped (CTest's "Not Run") is not a pass, and neither is an empty selection.
# Usage: scripts/ctest-all-ran.sh [CTEST ARGS...]
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --no-tests=error "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if grep -q '^The following tests did not run:' "$log"; then
  echo "ctest-all-ran: some tests did not run (listed above); that is a failure here" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
