#!/usr/bin/env bash
# Installs the package on a bare Debian 12 (debootstrap's minbase, nothing of the build machine's) with apt, as a
# user would, and checks the app then draws its first frame under X. Needs root, debootstrap and Debian's mirror, so
# it is run by hand before a release rather than by the suite: about three minutes, most of it the bootstrap.
# Usage: bare_debian_check.sh BUILD_DIR [MIRROR]
set -euo pipefail
build=$(realpath "$1")
mirror=${2:-http://deb.debian.org/debian}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orvi-bare.XXXXXX")
root="$scratch/root"
cleanup() {
    # A bind mount left behind would make the removal walk into the host's files.
    for mount in proc dev; do
        mountpoint -q "$root/$mount" && umount -l "$root/$mount"
    done
    rm -rf --one-file-system "$scratch"
}
trap cleanup EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$scratch/debootstrap.log" 2>&1 || {
    tail -20 "$scratch/debootstrap.log" >&2
    exit 1
}
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$scratch"/deb/orvi_*.deb "$root/tmp/"
mount --bind /proc "$root/proc"
mount --bind /dev "$root/dev"
chroot "$root" bash -euc '
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    apt-get install -y -q /tmp/orvi_*.deb >/tmp/install.log || { tail -30 /tmp/install.log; exit 1; }
    # The X server is the test'"'"'s, not a dependency of the package.
    apt-get install -y -q xvfb xauth >/dev/null
    mkdir -p /tmp/home
    out=$(HOME=/tmp/home ORVI_FIRST_FRAME_EXIT=1 timeout 60 xvfb-run -a orvi 2>&1) || { echo "$out"; exit 1; }
    grep -q "^first-frame-ns " <<<"$out" || { echo "$out"; echo "FAIL: no first frame"; exit 1; }
    orvi-cli --help >/dev/null
'
echo "the package installs on a bare Debian 12 and the app draws its first frame"
