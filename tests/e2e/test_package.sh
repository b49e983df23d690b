#!/usr/bin/env bash
# The Debian package: its file list, its dependencies, the installed program starting from
# an unpacked copy, and the desktop entry's way of starting it: in a folder of the user's
# data home, where an ordinary user saves the board and loads it back.
. "$(dirname "$0")/lib.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(dirname "$PICBOARD")
(cd "$E2E_TMP" && cpack --config "$build/CPackConfig.cmake" -B "$E2E_TMP/pkg" >"$E2E_TMP/cpack.log" 2>&1) ||
  { cat "$E2E_TMP/cpack.log"; fail cpack; }
deb=$(ls "$E2E_TMP"/pkg/picboard_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package"

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/bin/picboard /usr/bin/picboard-desktop \
         /usr/share/applications/org.picboard.picboard.desktop \
         /usr/share/metainfo/org.picboard.picboard.metainfo.xml \
         /usr/share/icons/hicolor/16x16/apps/org.picboard.picboard.png \
         /usr/share/icons/hicolor/24x24/apps/org.picboard.picboard.png \
         /usr/share/icons/hicolor/32x32/apps/org.picboard.picboard.png \
         /usr/share/icons/hicolor/48x48/apps/org.picboard.picboard.png \
         /usr/share/icons/hicolor/256x256/apps/org.picboard.picboard.png; do
  grep -qx "$f" <<<"$files" || fail "package lacks $f"
done
# Nothing of the build or the tests goes into the package.
! grep -qE '\.(a|h|cpp)$|/tests?/' <<<"$files" || fail "package holds build files"

depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6gui6 libqt6core6 libpng16-16 libjpeg62-turbo libgif7 libtiff6 \
         zlib1g fonts-ipafont-gothic fonts-liberation2 fonts-crosextra-carlito \
         fonts-crosextra-caladea qt6-translations-l10n libwebp7 libwebpdemux2 libavif15 libheif1 \
         libqt6svg6; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done

desktop-file-validate "$src/data/desktop/org.picboard.picboard.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$src/data/desktop/org.picboard.picboard.metainfo.xml" >/dev/null || fail "metainfo"
entry="$src/data/desktop/org.picboard.picboard.desktop"
grep -q '^Exec=picboard-desktop$' "$entry" || fail "Exec is not the launcher, or takes arguments"
! grep -q '^MimeType=' "$entry" || fail "declares file types"

# The packaged program starts and shows its window.
root="$E2E_TMP/root"
dpkg-deb -x "$deb" "$root"
e2e_display
PICBOARD="$root/usr/bin/picboard"
# Closes the window and waits for the program to end.
close_and_wait() {
  close_app_window
  wait_app_end || fail "the program did not end on close ($1)"
}
start_app "$E2E_TMP/work"
close_and_wait unpacked

# The launcher: the board file lies in $XDG_DATA_HOME/picboard, created on first start.
# Button1 has the focus at once, without a window manager: the space bar saves.
xdg="$E2E_TMP/xdg"
start_command "$E2E_TMP" env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb XDG_DATA_HOME="$xdg" \
  "$root/usr/bin/picboard-desktop"
xdotool key space
wait_until test -f "$xdg/picboard/ATest.dat"
[ -f "$xdg/picboard/ATest.dat" ] || fail "no board file in the data home after space"
[ -d "$xdg/picboard/board" ] || fail "no working folder"
close_and_wait launcher

# An ordinary user starts the program as the desktop entry says (its Exec, in its Path or
# else the home folder), places a picture, saves, quits, starts again and loads it back.
if [ "$(id -u)" != 0 ]; then
  echo "PASS (the ordinary user's run needs root to make the user)"
  exit 0
fi
user="pbe2e$$"
home="$E2E_TMP/home"
useradd -M -d "$home" -s /bin/sh "$user"
# The user's processes end first: userdel refuses a user that still runs one.
trap 'e2e_cleanup; userdel "$user" 2>/dev/null || true' EXIT
mkdir -p "$home" "$E2E_TMP/pics"
chown "$user:" "$home"
chmod 755 "$E2E_TMP" "$E2E_TMP/pics"
convert -size 40x30 xc:'#20a040' "$E2E_TMP/pics/green.png"
command=$(sed -n 's/^Exec=//p' "$entry")
folder=$(sed -n 's/^Path=//p' "$entry")
start_as_user() {
  start_command "${folder:-$home}" setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i HOME="$home" USER="$user" LANG=C.UTF-8 LOGNAME="$user" \
    DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb     PATH="$root/usr/bin:/usr/bin:/bin" sh -c "exec $command"
}
start_as_user
window_geometry
menu_choose 130 60 1
dialog_open "$E2E_TMP/pics/green.png"
shot_until user-placed 140 70 32 160 64 || fail "the picture was not placed: $(at user-placed 140 70)"
click_at 40 13
board="$home/.local/share/picboard/ATest.dat"
wait_file "$board" || { cat "$E2E_TMP/app.log"; fail "the user's save wrote no board file"; }
[ "$(stat -c %U "$board")" = "$user" ] || fail "the board file is not the user's"
close_and_wait user-first

start_as_user
window_geometry
shot user-empty
near "$(at user-empty 140 70)" 255 255 255 || fail "the new start shows a picture before loading"
click_at 40 37
shot_until user-loaded 140 70 32 160 64 || fail "the loaded board lacks the picture: $(at user-loaded 140 70)"
close_and_wait user-second
echo "PASS"
