#!/usr/bin/env bash
# The Debian package: its file list, its dependencies, and the installed program starting
# from an unpacked copy.
. "$(dirname "$0")/lib.sh"
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(dirname "$PICBOARD")
(cd "$E2E_TMP" && cpack --config "$build/CPackConfig.cmake" -B "$E2E_TMP/pkg" >"$E2E_TMP/cpack.log" 2>&1) ||
  { cat "$E2E_TMP/cpack.log"; fail cpack; }
deb=$(ls "$E2E_TMP"/pkg/picboard_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no package"

files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/bin/picboard \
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
         fonts-crosextra-caladea qt6-translations-l10n; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done

desktop-file-validate "$src/data/desktop/org.picboard.picboard.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$src/data/desktop/org.picboard.picboard.metainfo.xml" >/dev/null || fail "metainfo"
grep -q '^Exec=picboard$' "$src/data/desktop/org.picboard.picboard.desktop" || fail "Exec takes arguments"
! grep -q '^MimeType=' "$src/data/desktop/org.picboard.picboard.desktop" || fail "declares file types"

# The packaged program starts and shows its window.
root="$E2E_TMP/root"
dpkg-deb -x "$deb" "$root"
e2e_display
PICBOARD="$root/usr/bin/picboard"
start_app "$E2E_TMP/work"
close_app_window
echo "PASS"
