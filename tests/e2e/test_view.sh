#!/usr/bin/env bash
# The board's view with the real pointer and wheel: Ctrl with the wheel zooms about the
# pointer, a middle drag pans, a middle double-click on the empty board fits the items in
# and a second one goes back; the screenshots show the picture where the view puts it; a
# save after zooming and panning writes the bytes of the board loaded; a picture dragged
# wholly beyond the board's visible area is pressed and dragged once panned into view.
. "$(dirname "$0")/lib.sh"
e2e_display
work="$E2E_TMP/top/work"
board="$E2E_TMP/top/ATest.dat"
pics="$E2E_TMP/pics"
mkdir -p "$work" "$pics"
convert -size 100x60 xc:'#d02020' "$pics/red.png"

start_app "$work"
xdotool windowsize "$WIN" 700 500
sleep 0.5
window_geometry
PW=$((WW - 90)) PH=$((WH - 10))
drag_to 200 150 --files "$pics/red.png"
[ "$DROP_RESULT" = copy ] || fail "the picture was not placed"

# The picture's box in client coordinates, from screenshot $1: "left top width height",
# or "none" when the board shows nothing but white.
item_box() {
  local inner="$E2E_TMP/inner.png"
  convert "$ARTIFACTS/$1.png" -crop "$((PW - 2))x$((PH - 2))+$((WX + 86))+$((WY + 3))" +repage "$inner"
  if [ "$(convert "$inner" -fuzz 3% -fill black +opaque white -fill white -opaque white \
    -negate -format '%[fx:int(mean*w*h+0.5)]' info:)" = 0 ]; then
    echo none
    return
  fi
  convert "$inner" -fuzz 3% -trim -format '%X %Y %w %h' info: |
    awk '{gsub(/\+/, "", $1); gsub(/\+/, "", $2); print $1 + 86, $2 + 3, $3, $4}'
}
# Takes screenshot $1 until the box is "$2" (a busy machine repaints late); fails then.
expect_box() {
  local box=""
  for _ in $(seq 15); do
    shot "$1"
    box=$(item_box "$1")
    [ "$box" = "$2" ] && return
    sleep 0.2
  done
  fail "$1: the picture is at $box, not $2"
}
save() {
  rm -f "$board"
  click_at 40 13
  for _ in $(seq 50); do [ -s "$board" ] && break; sleep 0.1; done
  [ -s "$board" ] || fail "nothing saved"
  sleep 0.3
}
ctrl_wheel() { # client x y button count
  move_to "$1" "$2"
  xdotool keydown ctrl
  local i
  for i in $(seq "$4"); do xdotool click "$3"; sleep 0.1; done
  xdotool keyup ctrl
  sleep 0.3
}
middle_drag() { # from x y to x y, in steps
  move_to "$1" "$2"
  xdotool mousedown 2
  sleep 0.2
  local i
  for i in 1 2 3 4; do move_to $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4)); done
  xdotool mouseup 2
  sleep 0.3
}
middle_double() { move_to "$1" "$2"; xdotool click --repeat 2 --delay 60 2; sleep 0.4; }

expect_box start "200 150 100 60"
save
cp "$board" "$E2E_TMP/placed.dat"

# Two notches up about client (300, 250): the board point under the pointer's pixel stays;
# each edge goes to the first pixel whose centre shows it.
ctrl_wheel 300 250 4 2
zoomed=$(awk -v z=1.5625 -v px=215 -v py=248 'function edge(b, o, v) { v = (b - o) * z - 0.5; return (v == int(v) || v < 0) ? int(v) : int(v) + 1 }
  BEGIN { ox = (px + 0.5) * (1 - 1 / z); oy = (py + 0.5) * (1 - 1 / z);
          l = edge(115, ox); t = edge(148, oy); r = edge(215, ox); b = edge(208, oy);
          print l + 85, t + 2, r - l, b - t }')
expect_box zoomed "$zoomed"
read -r zl zt zw zh <<<"$zoomed"
[ "$zw" -ge 156 ] && [ "$zw" -le 157 ] || fail "zoomed to a width of $zw"

# A middle drag over the picture moves the view with the pointer; the picture stays put on
# the board.
middle_drag 200 160 150 210
expect_box panned "$((zl - 50)) $((zt + 50)) $zw $zh"
# A middle click without a move changes nothing.
move_to 600 450
xdotool click 2
sleep 0.3
expect_box clicked "$((zl - 50)) $((zt + 50)) $zw $zh"
save
cmp -s "$board" "$E2E_TMP/placed.dat" || fail "the save after zooming and panning differs"

# Fit: the picture centred at 100 %; again: back to the board's origin.
middle_double 650 450
expect_box fitted "$((85 + (PW - 100) / 2)) $((2 + (PH - 60) / 2)) 100 60"
middle_double 650 450
expect_box reset "200 150 100 60"

# Dragged by its top-left pixel to the client area's far corner, the picture lies wholly
# beyond the visible board.
move_to 200 150
xdotool mousedown 1
sleep 0.2
for i in 1 2 3 4; do move_to $((200 + (WW - 1 - 200) * i / 4)) $((150 + (WH - 1 - 150) * i / 4)); done
xdotool mouseup 1
sleep 0.3
expect_box beyond none
save
read -r left top _ < <("$PICBOARD_E2E_TOOLS/read_board" "$board")
[ "$left" -ge "$PW" ] && [ "$top" -ge "$PH" ] || fail "the picture is at $left,$top, within the board"

# Panned into view by (-300, -200), it is drawn there, and is pressed and dragged.
middle_drag 600 450 300 250
expect_box into_view "$((85 + left - 300)) $((2 + top - 200)) 100 60"
gx=$((85 + left - 300 + 20)) gy=$((2 + top - 200 + 20))
move_to "$gx" "$gy"
xdotool mousedown 1
sleep 0.2
for i in 1 2 3 4; do move_to $((gx - 10 * i)) $((gy - 8 * i)); done
xdotool mouseup 1
sleep 0.3
expect_box dragged "$((85 + left - 340)) $((2 + top - 232)) 100 60"
save
read -r left2 top2 _ < <("$PICBOARD_E2E_TOOLS/read_board" "$board")
[ "$left2 $top2" = "$((left - 40)) $((top - 32))" ] || fail "saved at $left2,$top2"

# A load keeps the view; zoomed and panned, the board saves as the bytes loaded.
cp "$board" "$E2E_TMP/loaded.dat"
click_at 40 37
sleep 0.5
expect_box loaded "$((85 + left - 340)) $((2 + top - 232)) 100 60"
ctrl_wheel 400 300 5 3
middle_drag 500 400 420 330
shot after_load
[ "$(item_box after_load)" != "$((85 + left - 340)) $((2 + top - 232)) 100 60" ] ||
  fail "the view did not change"
save
cmp -s "$board" "$E2E_TMP/loaded.dat" || fail "the save after a load, zoom and pan differs"
close_app_window
echo "PASS"
