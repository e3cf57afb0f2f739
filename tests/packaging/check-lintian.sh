#!/usr/bin/env bash
# Usage: check-lintian.sh DEB   (exit 77: no package built, skipped)
# Debian's package checker finds no error in the package; its warnings are printed.
set -euo pipefail
deb=$1
if [ ! -f "$deb" ]; then
  echo "SKIPPED: no package at $deb (run make package)"
  exit 77
fi
command -v lintian >/dev/null || { echo "FAIL: lintian is missing (scripts/install-deps.sh)" >&2; exit 1; }
lintian --no-cfg --fail-on error --display-info "$deb" || { echo "FAIL: lintian reports errors" >&2; exit 1; }
echo "lintian: no errors"
