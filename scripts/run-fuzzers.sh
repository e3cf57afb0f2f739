#!/usr/bin/env bash
# Runs every fuzz program in BUILD_DIR/fuzz for SECONDS each, starting from the checked-in
# corpus. A crash leaves its input in fuzz/findings/<target>/; copy it into the target's corpus
# once fixed so the normal test build replays it for ever.
# Usage: scripts/run-fuzzers.sh BUILD_DIR CORPUS_DIR SECONDS
set -euo pipefail
build=$1 corpus=$2 seconds=$3
status=0
for program in "$build"/fuzz/fuzz_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue # not the *_autogen folders
  name=$(basename "$program"); target=${name#fuzz_}
  work=$(mktemp -d); findings="fuzz/findings/$target"
  mkdir -p "$findings" "$corpus/$target"
  echo "== $name for ${seconds}s"
  if ! QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
      UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$findings/" "$work" "$corpus/$target" >"$work.log" 2>&1; then
    echo "!! $name found a fault; input and log in $findings/"; cp "$work.log" "$findings/"; status=1
  fi
  tail -n 2 "$work.log"
  rm -rf "$work" "$work.log"
  rmdir "$findings" 2>/dev/null || true
done
exit $status
