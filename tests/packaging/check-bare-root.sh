#!/usr/bin/env bash
# Usage: check-bare-root.sh DEB VERSION FAKE_PROVIDER
#
# Installs the package the way a new user would, into a bare Debian 12 root (debootstrap
# minbase: nothing but apt and the essential packages), with `apt-get install ./velloby_*.deb`,
# and runs `velloby --version` and one `velloby fix` against the fake provider on loopback.
# Any library the package needs but does not depend on makes this fail.
#
# Needs root (debootstrap, chroot, mounts): exit 77, skipped, otherwise. The minbase root is
# built once from the Debian mirror of this machine's apt configuration and kept as a tarball in
# $VELLOBY_BARE_ROOT_CACHE (default /var/cache/velloby), with the packages apt downloads.
set -euo pipefail
deb=$1
version=$2
fake_provider=$3
suite=bookworm
cache=${VELLOBY_BARE_ROOT_CACHE:-/var/cache/velloby}
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "[$(date +%T)] $*"; }

if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: the bare-root install test needs root (debootstrap, chroot); CI runs it as root"
  exit 77
fi
[ -f "$deb" ] || fail "no package at $deb (run make package)"
command -v debootstrap >/dev/null || fail "debootstrap is missing (scripts/install-deps.sh installs it)"

# The Debian archives this machine's apt uses, as "URI SUITE" lines: the release itself, its
# updates and its security archive. Only Debian's own, so a third-party source cannot break it.
debian_sources=$(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' \
  'Created-By: Packages' | sort -u | awk -v s="$suite" '$2 ~ "^" s "(-updates|-security)?$"')
mirror=$(echo "$debian_sources" | awk -v s="$suite" '$2 == s { print $1; exit }')
[ -n "$mirror" ] || fail "no $suite archive in this machine's apt sources"

# The minbase root, built once and kept.
mkdir -p "$cache/apt-archives/partial"
tarball=$cache/$suite-minbase.tar
if [ ! -s "$tarball" ]; then
  step "building a $suite minbase root from $mirror (once; kept in $tarball)"
  fresh=$(mktemp -d /var/tmp/velloby-debootstrap.XXXXXX)
  debootstrap --variant=minbase "$suite" "$fresh" "$mirror" > "$fresh.log" 2>&1 \
    || { tail -n 20 "$fresh.log" >&2; rm -rf --one-file-system "$fresh" "$fresh.log"; fail "debootstrap"; }
  tar -C "$fresh" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$fresh" "$fresh.log"
fi

root=$(mktemp -d /var/tmp/velloby-bare-root.XXXXXX)
mounts=()
cleanup() {
  local m
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    m=${mounts[$i]}
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  # Never remove a tree that still has a host directory mounted inside it.
  if ! grep -q " $root/" /proc/mounts; then
    rm -rf --one-file-system "$root"
  else
    echo "left $root in place: something is still mounted inside it" >&2
  fi
  [ -z "${provider_pid:-}" ] || kill "$provider_pid" 2>/dev/null || true
}
trap cleanup EXIT
mount_into() { mkdir -p "$root$2"; mount "${@:3}" "$1" "$root$2"; mounts+=("$root$2"); }

step "unpacking the minbase root"
tar -C "$root" -xf "$tarball"
chmod 755 "$root" # it is / for apt's sandbox user and the test user
mount_into proc /proc -t proc
mount_into /dev /dev --bind
mount_into "$cache/apt-archives" /var/cache/apt/archives --bind
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The same Debian archives as this machine, in place of debootstrap's single line.
: > "$root/etc/apt/sources.list"
echo "$debian_sources" | while read -r uri release; do
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n\n' "$uri" "$release"
done > "$root/etc/apt/sources.list.d/debian.sources"
# Nothing installed here may start a service.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
cp "$deb" "$root/tmp/"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
step "apt-get update"
in_root apt-get update -qq || fail "apt-get update in the bare root"
step "apt-get install ./$(basename "$deb") (Depends only, no Recommends)"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "./tmp/$(basename "$deb")" > "$root/tmp/install.log" 2>&1 \
  || { tail -n 30 "$root/tmp/install.log" >&2; fail "apt-get install of the package"; }
in_root dpkg-query -W -f '${Status} ${Version}\n' velloby | grep -qx "install ok installed $version" \
  || fail "velloby $version is not installed"

# An ordinary user with a home of their own; no display, no session bus, no keyring.
mkdir -p "$root/tmp/user/config/velloby"
as_user() {
  chroot --userspec=65534:65534 "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    HOME=/tmp/user XDG_CONFIG_HOME=/tmp/user/config "$@"
}

step "velloby --version"
out=$(as_user velloby --version 2>&1) || fail "velloby --version: $out"
[ "$out" = "Velloby $version" ] || fail "velloby --version printed: $out"

answer="This is a simple sentence."
provider_log=$root/tmp/provider.log
"$fake_provider" "$answer" 120 > "$provider_log" &
provider_pid=$!
for _ in $(seq 50); do [ -s "$provider_log" ] && break; sleep 0.1; done
base_url=$(head -n1 "$provider_log")
[[ "$base_url" == http://127.0.0.1:* ]] || fail "the fake provider did not start: $base_url"
printf '{"ai.provider": "custom", "ai.model.custom": "local-model", "ai.customBaseURL": "%s/v1"}\n' \
  "$base_url" > "$root/tmp/user/config/velloby/settings.json"
chown -R 65534:65534 "$root/tmp/user"

step "velloby fix against the fake provider at $base_url"
out=$(as_user velloby fix "Ths is a smple sentense" 2>"$root/tmp/fix.err") \
  || fail "velloby fix: $(cat "$root/tmp/fix.err")"
[ "$out" = "$answer" ] || fail "velloby fix printed '$out' ($(cat "$root/tmp/fix.err"))"
requests=$(tail -n +2 "$provider_log")
[ "$(echo "$requests" | wc -l)" = 1 ] || fail "the provider got these requests: $requests"
[[ "$requests" == "POST /v1/chat/completions "* ]] || fail "unexpected request: $requests"
[[ "$requests" == *'"model":"local-model"'* ]] || fail "the model was not sent: $requests"
[[ "$requests" == *'Ths is a smple sentense'* ]] || fail "the text was not sent: $requests"

echo "installed into a bare $suite root and ran: velloby --version, velloby fix"
