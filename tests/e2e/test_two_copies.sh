#!/usr/bin/env bash
# Two copies of the program saving to the same board file at once never leave a damaged
# file: afterwards a third copy loads one of the two boards without an error.
. "$(dirname "$0")/lib.sh"
e2e_display
top="$E2E_TMP/top"
work="$top/work"
pics="$E2E_TMP/pics"
mkdir -p "$work" "$pics"
# Large noisy pictures make each save take long enough for the two to overlap.
convert -size 1500x1500 xc: +noise Random "$pics/noise.png"
convert -size 40x40 xc:'#e02020' "$pics/red.png"
convert -size 40x40 xc:'#2040e0' "$pics/blue.png"

place_board() { # colour picture, then the large one far off the visible board
  menu_choose 100 20 1
  dialog_open "$pics/$1.png"
  menu_choose 200 150 1
  dialog_open "$pics/noise.png"
}

start_app "$work"
A_PID=$APP_PID A_WIN=$WIN
place_board red
start_app "$work"
B_PID=$APP_PID B_WIN=$WIN
xdotool windowmove "$B_WIN" 40 40
at_corner() { eval "$(xdotool getwindowgeometry --shell "$B_WIN")"; [ "$X $Y" = "40 40" ]; }
wait_until at_corner || fail "the second window did not move"
place_board blue

# Both save buttons, as close together as the pointer allows.
xdotool mousemove --window "$A_WIN" 40 12 click 1 mousemove --window "$B_WIN" 40 12 click 1
# The saves have ended when the board file is there and neither program holds a file beside
# it open (each writes a new hidden file there and puts it in place when complete).
holds_file() { ls -l "/proc/$1/fd" 2>/dev/null | grep -q -- "-> $top/"; }
saved() { [ -s "$top/ATest.dat" ] && ! holds_file "$A_PID" && ! holds_file "$B_PID"; }
wait_until saved || fail "the saves did not end"
for copy in "$A_PID $A_WIN" "$B_PID $B_WIN"; do
  read -r APP_PID WIN <<<"$copy"
  while box=$(dialog_window) && [ -n "$box" ]; do
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    xdotool key Return
    wait_until gone "$box" || fail "a message box stayed"
  done
done
[ -s "$top/ATest.dat" ] || fail "no board file"
ls "$top" | grep -qv '^ATest.dat$\|^work$' && fail "files left beside the board file: $(ls "$top")"

# A third copy loads the file without an error box and shows one of the two boards.
for pid in "$A_PID" "$B_PID"; do APP_PID=$pid; stop_app; done
start_app "$work"
click_at 40 36
window_geometry
# The load has ended when the board shows either picture, or an error box.
loaded() {
  dialog_shown && return 0
  screenshot "$ARTIFACTS/third.png"
  colour=$(pixel_at "$ARTIFACTS/third.png" $((WX + 110)) $((WY + 30)))
  [ "$colour" = "224,32,32" ] || [ "$colour" = "32,64,224" ]
}
wait_until loaded || fail "board shows $colour"
[ -z "$(dialog_window)" ] || fail "loading the board file failed"
echo "PASS"
