#!/usr/bin/env bash
# Placing pictures as a user does: right-click on the board, "新規", type the picture's path
# into the open dialog, Return; the picture's top-left lands on the clicked point, and a
# second picture placed over it is drawn in front.
. "$(dirname "$0")/lib.sh"
e2e_display
top="$E2E_TMP/top"
work="$top/work"
pics="$E2E_TMP/pics"
mkdir -p "$work" "$pics"
convert -size 40x30 xc:'#e02020' "$pics/red.png"
# A bitmap on the board is transparent in the colour of its bottom-left pixel: black here.
convert -size 20x20 xc:'#2040e0' -fill black -draw 'point 0,19' -draw 'point 19,0' \
  "BMP3:$pics/blue.bmp"

start_app "$work"
window_geometry

# Types a path into the open dialog and presses Return; the dialog has to close.
type_into_dialog() {
  dialog_open "$1"
  wait_until no_dialog || fail "the dialog is still open"
}

# Client (125, 52) is board (40, 50): the PNG covers client 125..164 x 52..81.
menu_choose 125 52 1
wait_dialog >/dev/null || fail "no open dialog after 新規"
shot dialog
type_into_dialog "$pics/red.png"
shot_until placed 125 52 224 32 32 || fail "no picture at the clicked point: $(at placed 125 52)"
near "$(at placed 164 81)" 224 32 32 || fail "picture smaller than the PNG: $(at placed 164 81)"
near "$(at placed 124 52)" 255 255 255 || fail "picture starts left of the point"
near "$(at placed 125 51)" 255 255 255 || fail "picture starts above the point"
near "$(at placed 165 81)" 255 255 255 || fail "picture wider than the PNG"
near "$(at placed 164 82)" 255 255 255 || fail "picture taller than the PNG"

# A BMP placed at a free spot so that it overlaps the PNG: client (115, 72), board (30, 70).
menu_choose 115 72 1
type_into_dialog "$pics/blue.bmp"
shot_until second 130 77 32 64 224 || fail "second picture not in front: $(at second 130 77)"
near "$(at second 140 60)" 224 32 32 || fail "first picture lost: $(at second 140 60)"
near "$(at second 114 72)" 255 255 255 || fail "second picture not at its point"
near "$(at second 115 91)" 255 255 255 || fail "bitmap not transparent: $(at second 115 91)"
near "$(at second 134 72)" 224 32 32 || fail "picture behind not showing through: $(at second 134 72)"
near "$(at second 134 91)" 32 64 224 || fail "bitmap smaller than its file"
# Nothing of the dialog stays on the screen, its completion list included.
[ -z "$(popup_window)" ] || fail "a popup window is left on the screen"
app_running || fail "the program ended"
stop_app
echo "PASS"
