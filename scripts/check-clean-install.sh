#!/usr/bin/env bash
# Installs the Debian package into a fresh minimal Debian 12 (debootstrap, as root) and
# starts the installed program there: the package must pull in every library it needs.
# Usage: check-clean-install.sh PACKAGE.deb   (takes a few minutes; needs Debian's mirror)
set -euo pipefail
deb=$(readlink -f "${1:?package}")
[ "$(id -u)" -eq 0 ] || { echo "run as root"; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
root=$(mktemp -d)
trap 'umount "$root/proc" 2>/dev/null || true; rm -rf "$root"' EXIT
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 || { tail -20 "$root.log"; exit 1; }
cp "$deb" "$root/tmp/"
mount -t proc proc "$root/proc"
chroot "$root" apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" >/dev/null
if chroot "$root" ldd /usr/bin/picboard | grep "not found"; then
  echo "FAIL: libraries missing"; exit 1
fi
# The program has to come up and keep running until it is stopped.
set +e
chroot "$root" env QT_QPA_PLATFORM=offscreen HOME=/tmp timeout 3 /usr/bin/picboard
code=$?
set -e
[ "$code" = 124 ] || { echo "FAIL: the installed program ended with $code"; exit 1; }
echo "PASS: installed into a fresh Debian 12 and started"
