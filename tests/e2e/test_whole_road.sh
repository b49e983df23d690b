#!/usr/bin/env bash
# The whole road as a user takes it: place a PNG, drag it, place a JPEG over it, restack,
# save, quit, start again, load and see the same board; then delete, replace, delete all
# and load again. A damaged board file shows the error box and the program goes on.
. "$(dirname "$0")/lib.sh"
e2e_display
top="$E2E_TMP/top"
work="$top/work"
pics="$E2E_TMP/pics"
mkdir -p "$work" "$pics"
convert -size 60x40 xc:'#e02020' "$pics/red.png"
convert -size 50x50 xc:'#2040e0' -quality 95 "$pics/blue.jpg"
convert -size 30x30 xc:'#20c020' "$pics/green.png"

start_app "$work"
window_geometry

# Place the PNG: its top-left lands at the clicked point (client 115,22 = board 30,20).
menu_choose 115 22 1
dialog_open "$pics/red.png"
shot_until placed 116 23 224 32 32 || fail "PNG not at the clicked point: $(at placed 116 23)"
near "$(at placed 113 20)" 255 255 255 || fail "PNG starts before the clicked point"

# Drag it by (+40, +30).
xdotool mousemove --window "$WIN" 130 35 mousedown 1
# Paced as a hand moves; the picture follows each move as it is handled.
for s in 1 2 3 4 5; do xdotool mousemove --window "$WIN" $((130 + 8 * s)) $((35 + 6 * s)); sleep 0.05; done
xdotool mouseup 1
shot_until dragged 156 53 224 32 32 || fail "PNG not dragged"
near "$(at dragged 120 25)" 255 255 255 || fail "PNG left behind"

# Place the JPEG overlapping it at board (60, 40) = client (145, 42): a spot the PNG covers
# is not offered "新規", so open the menu at a free spot first... the PNG covers 70..130 x
# 50..90 on the board now; (60,40) is free.
menu_choose 145 42 1
dialog_open "$pics/blue.jpg"
shot_until both 170 67 32 64 224 || fail "JPEG not over the PNG"

# Bring the PNG to the front: right-click a part of it that the JPEG does not cover.
menu_choose 200 85 3
shot_until front 170 67 224 32 32 || fail "PNG not in front"
crop_board "$ARTIFACTS/front.png" "$ARTIFACTS/board-before.png"

# Save, quit, start again in the same directory, load.
click_at 40 12
wait_file "$top/ATest.dat" || fail "no board file"
close_app_window
wait_app_end || fail "the program did not end on close"
start_app "$work"
click_at 40 36
shot_until loaded 170 67 224 32 32 || fail "the board did not load"
crop_board "$ARTIFACTS/loaded.png" "$ARTIFACTS/board-after.png"
diff=$(pixels_differing "$ARTIFACTS/board-before.png" "$ARTIFACTS/board-after.png")
[ "$diff" = 0 ] || fail "the loaded board differs in $diff pixels"

# Delete the JPEG (a part of it outside the PNG), replace the PNG by double-clicking it.
menu_choose 150 45 1
shot_until deleted 150 45 255 255 255 || fail "JPEG not deleted"
xdotool mousemove --window "$WIN" 160 60 click --repeat 2 --delay 80 1
dialog_open "$pics/green.png"
shot_until replaced 160 60 32 192 32 || fail "picture not replaced: $(at replaced 160 60)"

# Delete all, then load again.
menu_choose 250 150 2
shot_until empty 160 60 255 255 255 || fail "delete all left a picture"
click_at 40 36
shot_until reloaded 170 67 224 32 32 || fail "reload"

# A damaged board file: the error box, and the program goes on.
printf 'XXXXXXXXXX' >"$top/ATest.dat"
click_at 40 36
box=$(wait_dialog) || fail "no error box for a damaged file"
shot error
[ "$(xdotool getwindowname "$box")" = picboard ] || fail "box title: $(xdotool getwindowname "$box")"
wait_until xdotool windowfocus --sync "$box" 2>/dev/null || fail "the box takes no focus"
xdotool key Return
wait_until no_dialog || fail "the box stayed"
app_running || fail "the program ended"
close_app_window
echo "PASS"
