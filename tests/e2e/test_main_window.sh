#!/usr/bin/env bash
# The real window: centred at its client size with the title "Form1"; a right-click on the
# board opens the context menu; 保存 has the keyboard focus; closing it ends the program.
. "$(dirname "$0")/lib.sh"
e2e_display
start_app "$E2E_TMP/work"
window_geometry
[ "$WW" = 314 ] && [ "$WH" = 192 ] || fail "client size ${WW}x${WH}"
read -r SW SH < <(xdpyinfo | awk '/dimensions:/ {split($2, d, "x"); print d[1], d[2]}')
[ "$WX" = $(((SW - 314) / 2)) ] && [ "$WY" = $(((SH - 192) / 2)) ] || fail "placed at $WX,$WY"
[ "$(xdotool getwindowname "$WIN")" = Form1 ] || fail "title"

screenshot "$ARTIFACTS/window.png"
# The board is white; the area left of it has the window's face colour.
[ "$(pixel_at "$ARTIFACTS/window.png" $((WX + 150)) $((WY + 100)))" = "255,255,255" ] || fail "board not white"
[ "$(pixel_at "$ARTIFACTS/window.png" $((WX + 40)) $((WY + 150)))" != "255,255,255" ] || fail "face is white"

# No menu before the click; a menu window after a right-click on the board.
[ -z "$(popup_window)" ] || fail "a popup before the click"
click_at 150 100 3
menu=$(wait_popup) || fail "no context menu"
screenshot "$ARTIFACTS/menu.png"
xdotool key Escape
wait_until no_popup || fail "menu still open"

# Without a window manager nothing activates the window, yet 保存 has the focus from the
# start: the space bar presses it and the board file appears.
[ ! -e "$E2E_TMP/ATest.dat" ] || fail "a board file before any save"
xdotool key space
wait_until test -e "$E2E_TMP/ATest.dat" || fail "the space bar did not save: 保存 has no focus"

close_app_window
wait_app_end || fail "the program did not end on close"
echo "PASS"
