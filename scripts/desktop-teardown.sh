# Sourced by the private desktop scripts (test-desktop.sh, wayland-desktop.sh,
# kde-portal-desktop.sh): the one teardown they share, and what they check before starting.
#
#   desktop_require CMD...      exits 77 (CTest's "Not Run") with the reason when a program the
#                               desktop needs is missing
#   desktop_folder DIR MARKER   DIR is removed at exit; MARKER (NAME=VALUE) is in the environment
#                               of everything the desktop's bus started, so what outlived the bus
#                               is found by it and stopped
#   desktop_mask_document_portal HOME
#                               the desktop's bus never starts the document portal (its FUSE
#                               mount in the runtime folder is of no use to the tests)
#   desktop_track PID...        stopped at exit, the last one tracked first
#   desktop_on_exit             installs the teardown as the EXIT trap
#
# The teardown stops the tracked processes by process id (TERM, then KILL after 5 s), then any
# process carrying MARKER, unmounts every FUSE mount under DIR and removes DIR. A problem on the
# way is reported on stderr and never changes the exit status: the status is the status of the
# command that was run.

desktop_pids=()
desktop_dir=
desktop_marker=

desktop_require() {
  local program
  for program in "$@"; do
    command -v "$program" >/dev/null 2>&1 && continue
    echo "NOT RUN: $program is not installed; scripts/install-deps.sh installs it" >&2
    exit 77
  done
}

desktop_folder() { desktop_dir=$1; desktop_marker=${2:-}; }
desktop_track() { desktop_pids+=("$@"); }

desktop_mask_document_portal() {
  # The session bus looks for services in $XDG_DATA_HOME before the system folders: a service
  # file of the same name there hides the installed one.
  local services="$1/.local/share/dbus-1/services"
  mkdir -p "$services"
  printf '[D-BUS Service]\nName=org.freedesktop.portal.Documents\nExec=/bin/false\n' \
    >"$services/org.freedesktop.portal.Documents.service"
}

desktop_on_exit() {
  trap desktop_teardown EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

desktop_teardown() {
  local status=$?
  set +e
  trap - EXIT INT TERM
  local i
  for ((i = ${#desktop_pids[@]} - 1; i >= 0; i--)); do desktop_stop "${desktop_pids[$i]}"; done
  [ -n "$desktop_marker" ] && desktop_stop_marked "$desktop_marker"
  if [ -n "$desktop_dir" ] && [ -d "$desktop_dir" ]; then
    desktop_unmount_under "$desktop_dir"
    rm -rf "$desktop_dir" || echo "desktop teardown: could not remove $desktop_dir" >&2
  fi
  exit "$status"
}

# Stops one process: TERM, up to 5 s to end, then KILL; a child of this shell is reaped.
desktop_stop() {
  local pid=$1 _
  kill -TERM "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "desktop teardown: process $pid did not end on TERM; killing it" >&2
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid" 2>/dev/null
  return 0
}

# Services the bus started for the desktop (portals, the accessibility bus, …) carry the
# desktop's marker in their environment; once the bus is gone they are stopped by process id.
desktop_stop_marked() {
  local marker=$1 dir pid
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ] && continue
    grep -qzxF "$marker" "$dir/environ" 2>/dev/null || continue
    desktop_stop "$pid"
  done
}

desktop_mounts_under() {
  awk -v d="$1/" 'index($5, d) == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

desktop_unmount_under() {
  local dir=$1 mount _
  for mount in $(desktop_mounts_under "$dir"); do
    fusermount3 -u "$mount" 2>/dev/null || fusermount3 -uz "$mount" 2>/dev/null ||
      fusermount -uz "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null ||
      echo "desktop teardown: could not unmount $mount" >&2
  done
  for _ in $(seq 50); do
    [ -z "$(desktop_mounts_under "$dir")" ] && return 0
    sleep 0.1
  done
  echo "desktop teardown: still mounted under $dir:" $(desktop_mounts_under "$dir") >&2
}
