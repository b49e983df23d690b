#!/usr/bin/env bash
# Installs the Debian package into a fresh minimal Debian 12 (debootstrap, as root) and
# starts the installed program there: the package must pull in every library it needs.
# Then an ordinary user of that system starts it as the desktop entry says, under an X
# server of ours, places a picture, saves, quits, starts again and loads it back.
# Usage: check-clean-install.sh PACKAGE.deb   (takes a few minutes; needs Debian's mirror,
# and Xvfb, xdotool and ImageMagick here; the real-window helpers drive the window)
set -euo pipefail
deb=$(readlink -f "${1:?package}")
[ "$(id -u)" -eq 0 ] || { echo "run as root"; exit 2; }
command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
root=$(mktemp -d)
trap 'umount "$root/tmp/.X11-unix" "$root/proc" 2>/dev/null || true; rm -rf "$root"' EXIT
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

# The ordinary user's road, on an X server of ours whose socket the system shares.
tools=$(mktemp -d)
here=$(cd "$(dirname "$0")/.." && pwd)
g++ -std=c++17 -O1 -o "$tools/close_window" "$here/tests/e2e/tools/close_window.cpp" -lxcb
export PICBOARD_E2E_TOOLS=$tools
. "$here/tests/e2e/lib.sh" "$root/usr/bin/picboard"
trap 'umount "$root/tmp/.X11-unix" "$root/proc" 2>/dev/null || true; e2e_cleanup; rm -rf "$root" "$tools"' EXIT
e2e_display
# The new system's root is a folder of mktemp's, which only root may enter.
chmod 755 "$root"
mkdir -p "$root/tmp/.X11-unix" "$root/tmp/pics"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
chroot "$root" useradd -m -s /bin/sh board
uid=$(chroot "$root" id -u board)
convert -size 40x30 xc:'#20a040' "$root/tmp/pics/green.png"
chmod -R a+rX "$root/tmp/pics"
entry="$root/usr/share/applications/org.picboard.picboard.desktop"
command=$(sed -n 's/^Exec=//p' "$entry")
folder=$(sed -n 's/^Path=//p' "$entry")
start_as_user() {
  start_command "$root" chroot --userspec="$uid:$uid" "$root" env -i HOME=/home/board \
    USER=board LOGNAME=board LANG=C.UTF-8 DISPLAY="$DISPLAY" PATH=/usr/bin:/bin \
    sh -c "cd ${folder:-/home/board} && exec $command"
}
end_app() {
  close_app_window
  for _ in $(seq 50); do app_running || break; sleep 0.1; done
  ! app_running || fail "the program did not end on close"
}
start_as_user
window_geometry
menu_choose 130 60 1
sleep 1
dialog_open /tmp/pics/green.png
shot placed
near "$(at placed 140 70)" 32 160 64 || fail "the picture was not placed: $(at placed 140 70)"
click_at 40 13
board="$root/home/board/.local/share/picboard/ATest.dat"
for _ in $(seq 30); do [ -s "$board" ] && break; sleep 0.1; done
[ -s "$board" ] || { cat "$E2E_TMP/app.log"; fail "the user's save wrote no board file"; }
[ "$(stat -c %u "$board")" = "$uid" ] || fail "the board file is not the user's"
end_app
start_as_user
window_geometry
click_at 40 37
sleep 0.5
shot loaded
near "$(at loaded 140 70)" 32 160 64 || fail "the loaded board lacks the picture: $(at loaded 140 70)"
end_app
echo "PASS: an ordinary user saved and loaded the board from the desktop entry's command"
