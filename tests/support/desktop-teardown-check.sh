#!/usr/bin/env bash
# Each private desktop script, running a command that starts the document portal by hand (its
# FUSE mount lands in the desktop's runtime folder) and then fails with status 3, must end with
# status 3, leave nothing mounted under its folder, no process of that folder behind, and no
# folder. The bus of each desktop must refuse to start the document portal by itself.
# Usage: desktop-teardown-check.sh SCRIPTS_DIR [DESKTOP_SCRIPT...]
set -uo pipefail
scripts=$1
shift
desktops=("$@")
[ "${#desktops[@]}" -gt 0 ] || desktops=(test-desktop.sh wayland-desktop.sh kde-portal-desktop.sh)
portal=/usr/libexec/xdg-document-portal
if [ ! -x "$portal" ] || [ ! -e /dev/fuse ]; then
  echo "NOT RUN: needs $portal and /dev/fuse to mount what the teardown must remove" >&2
  exit 77
fi

# Inside the desktop: the bus must not activate the portal; started by hand it mounts (where
# the desktop's user may open /dev/fuse), and the command fails while the mount is up.
inner='
echo "RUNTIME=$XDG_RUNTIME_DIR"
[ -r /dev/fuse ] && [ -w /dev/fuse ] || echo "NO FUSE for $(id -un)"
if busctl --user --timeout=10 call org.freedesktop.portal.Documents \
    /org/freedesktop/portal/documents org.freedesktop.portal.Documents GetMountPoint \
    >/dev/null 2>&1; then
  echo "ACTIVATED: the bus started the document portal"
fi
'"$portal"' >/dev/null 2>&1 &
for _ in $(seq 100); do
  grep -q " $XDG_RUNTIME_DIR/doc " /proc/self/mountinfo && break
  sleep 0.1
done
grep -q " $XDG_RUNTIME_DIR/doc " /proc/self/mountinfo && echo MOUNTED
exit 3'

failures=0
mounted=()
fail() { echo "FAIL: $1: $2" >&2; failures=$((failures + 1)); }
for desktop in "${desktops[@]}"; do
  out=$(env -u VELLOBY_TEST_DESKTOP_INNER "$scripts/$desktop" bash -c "$inner" 2>&1)
  status=$?
  runtime=$(sed -n 's/^RUNTIME=//p' <<<"$out" | head -n1)
  folder=$(dirname "$runtime")
  echo "--- $desktop: status $status, runtime folder ${runtime:-?}"
  if [ "$status" -eq 77 ]; then
    echo "$out" >&2
    echo "NOT RUN: $desktop cannot start here (above)" >&2
    exit 77
  fi
  [ "$status" -eq 3 ] || { fail "$desktop" "ended with $status, not the command's 3"; echo "$out" >&2; }
  [ -n "$runtime" ] || { fail "$desktop" "the command did not run"; continue; }
  if grep -q '^MOUNTED$' <<<"$out"; then
    mounted+=("$desktop")
  elif grep -q '^NO FUSE' <<<"$out"; then
    # Then the document portal cannot mount in this desktop either: nothing to clean up.
    echo "note: $(grep -m1 '^NO FUSE' <<<"$out") in $desktop; its unmount is not exercised"
  else
    fail "$desktop" "the document portal did not mount"
  fi
  grep -q '^ACTIVATED' <<<"$out" && fail "$desktop" "the bus started the document portal"
  mounts=$(awk -v d="$folder/" 'index($5, d) == 1 { print $5 }' /proc/self/mountinfo)
  [ -z "$mounts" ] || fail "$desktop" "still mounted: $mounts"
  [ ! -e "$folder" ] || fail "$desktop" "$folder was not removed"
  left=$(grep -lsz "^XDG_RUNTIME_DIR=$runtime\$" /proc/[0-9]*/environ | cut -d/ -f3 | tr '\n' ' ')
  [ -z "$left" ] || fail "$desktop" "processes left behind: $left"
done
[ "$failures" -eq 0 ] || exit 1
if [ "${#mounted[@]}" -eq 0 ]; then
  echo "NOT RUN: no desktop's user could mount FUSE here, so no unmount was exercised" >&2
  exit 77
fi
echo "unmounted after: ${mounted[*]}"
