#!/usr/bin/env bash
# A real drag under X: a picture placed through the menu and the dialog follows the
# pointer by its delta; during the drag the pointer cannot leave the window's client area,
# after the release it can. The context menu opens only after the right release, there.
. "$(dirname "$0")/lib.sh"
e2e_display
mkdir -p "$E2E_TMP/pics"
convert -size 40x30 xc:'#ff0000' "$E2E_TMP/pics/red.png"
start_app "$E2E_TMP/work"
window_geometry

inside_client() { # x y
  [ "$1" -ge "$WX" ] && [ "$1" -lt $((WX + WW)) ] && [ "$2" -ge "$WY" ] && [ "$2" -lt $((WY + WH)) ]
}
# Pointer moves in client coordinates, through the root window: the window id found at
# the start may not stay the main window's.
move_in() { xdotool mousemove $((WX + $1)) $((WY + $2)); sleep 0.1; } # paced as a hand moves
red_at() { # client x y in the last screenshot
  [ "$(pixel_at "$ARTIFACTS/shot.png" $((WX + $1)) $((WY + $2)))" = "255,0,0" ]
}

# The menu waits for the right release and opens where it happened. (A menu opened on the
# press would show before the release, and at the press point, which the check of its
# place below catches however late it comes.)
move_in 120 80
xdotool mousedown 3
sleep 0.5
[ -z "$(popup_window)" ] || fail "the menu opened on the right press"
move_in 150 100
xdotool mouseup 3
menu=$(wait_popup) || fail "no menu after the right release"
eval "$(xwininfo -id "$menu" | awk -F: '/Absolute upper-left X/ {gsub(/ /,"",$2); print "MX=" $2} /Absolute upper-left Y/ {gsub(/ /,"",$2); print "MY=" $2}')"
[ "$MX" = $((WX + 150)) ] && [ "$MY" = $((WY + 100)) ] || fail "menu at $MX,$MY, released at $((WX + 150)),$((WY + 100))"

# "新規", the first entry, places the chosen picture at the menu point.
xdotool key Down Return
wait_until no_popup || fail "the menu stayed open"
dialog_open "$E2E_TMP/pics/red.png"
# The file name completer can stay open after the dialog has closed.
[ -z "$(popup_window)" ] || { xdotool key Escape; wait_until no_popup || fail "the completer stayed"; }
red_now() { screenshot "$ARTIFACTS/shot.png" && red_at "$@"; }
wait_until red_now 155 105 && red_at 189 129 || fail "the picture is not at the menu point"

# Drag by (+40, +20): grab inside the picture, move in steps (paced as a hand moves),
# release.
move_in 160 110
xdotool mousedown 1
for step in 1 2 3 4; do move_in $((160 + 10 * step)) $((110 + 5 * step)); done
# The pointer cannot leave the client area while the button is held: once the program has
# taken the press, a move out of the window ends inside it.
pointer_kept_at() { # x y: a move there ends inside the client area
  xdotool mousemove "$1" "$2"
  read -r PX PY < <(pointer_pos)
  inside_client "$PX" "$PY"
}
wait_until pointer_kept_at 2 2 || fail "the pointer left the client area during the drag ($PX,$PY)"
pointer_kept_at $((WX + WW + 200)) $((WY + WH + 200)) ||
  fail "the pointer left the client area during the drag ($PX,$PY)"
move_in 200 130
xdotool mouseup 1
wait_until red_now 195 125 && red_at 229 149 || fail "the picture did not follow the pointer"
[ "$(pixel_at "$ARTIFACTS/shot.png" $((WX + 155)) $((WY + 105)))" = "255,255,255" ] || fail "the old place was not cleared"

# After the release the pointer is free again: once the program has taken the release, a
# move to the corner of the screen ends there.
pointer_at_corner() {
  xdotool mousemove 2 2
  read -r PX PY < <(pointer_pos)
  [ "$PX" = 2 ] && [ "$PY" = 2 ]
}
wait_until pointer_at_corner || fail "the pointer is still confined ($PX,$PY)"
echo "PASS"
