#!/usr/bin/env bash
# Scaling a picture with the real wheel: each notch up x1.25, each notch down x0.8, about the
# pointer (the picture's point under it stays under it); the wheel over the empty board does
# nothing; the saved record, read back by the program's own reader, holds the scaled box
# with AutoSize off and Stretch on.
. "$(dirname "$0")/lib.sh"
e2e_display
work="$E2E_TMP/top/work"
pics="$E2E_TMP/pics"
mkdir -p "$work" "$pics"
# Red grows to the right and green downwards, so every point of the picture has its colour.
convert -size 200x100 xc: -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '0.3' \
  +channel "$pics/field.png"

start_app "$work"
xdotool windowsize "$WIN" 700 500
wait_until window_sized 700 500 || fail "the window was not resized"
drag_to 200 150 --files "$pics/field.png"
[ "$DROP_RESULT" = copy ] || fail "the picture was not placed"

# The item's box in client coordinates, from a screenshot: "left top width height".
item_box() {
  local inner="$E2E_TMP/inner.png"
  convert "$ARTIFACTS/$1.png" -crop "$((WW - 92))x$((WH - 12))+$((WX + 86))+$((WY + 3))" +repage "$inner"
  convert "$inner" -fuzz 3% -trim -format '%X %Y %w %h' info: |
    awk '{gsub(/\+/, "", $1); gsub(/\+/, "", $2); print $1 + 86, $2 + 3, $3, $4}'
}
colour_near() {
  local IFS=,
  read -r r1 g1 b1 <<<"$1"
  read -r r2 g2 b2 <<<"$2"
  [ $(((r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2))) -le 300 ]
}

# Takes screenshot $1 until the item's box is $2 x $3 (a loaded machine repaints late);
# sets l t bw bh; the checks that follow judge the box.
box_is() {
  shot "$1"
  read -r l t bw bh < <(item_box "$1")
  [ "$bw $bh" = "$2 $3" ]
}
shot_box() { wait_until box_is "$@" || true; }

px=250 py=180
move_to "$px" "$py"
shot_box before 200 100
l0=$l t0=$t w0=$bw h0=$bh
[ "$w0 $h0" = "200 100" ] || fail "placed at ${w0}x${h0}"
under=$(at before "$px" "$py")

# Turns the wheel at the pointer and checks size, anchor and the colour under the pointer.
check_notch() {
  local button=$1 name=$2 w=$3 h=$4
  xdotool click "$button"
  shot_box "$name" "$w" "$h"
  [ "$bw $bh" = "$w $h" ] || fail "$name: ${bw}x${bh}, not ${w}x${h}"
  # The fraction of the box at the pointer is what it was, to a pixel.
  local dx=$(((px - l) * w0 - (px - l0) * bw)) dy=$(((py - t) * h0 - (py - t0) * bh))
  [ "${dx#-}" -le "$w0" ] && [ "${dy#-}" -le "$h0" ] ||
    fail "$name: the point under the pointer moved (box $l,$t)"
  colour_near "$(at "$name" "$px" "$py")" "$under" ||
    fail "$name: $(at "$name" "$px" "$py") under the pointer, was $under"
}
check_notch 4 up 250 125
check_notch 5 down 200 100
check_notch 5 smaller 160 80

# The wheel over the empty board changes nothing: seen once the save clicked after it has
# written its file, since the program handles the two in order.
move_to 650 450
xdotool click 4
click_at 40 13
wait_file "$E2E_TMP/top/ATest.dat" || fail "no board file"
shot empty
crop_board "$ARTIFACTS/smaller.png" "$ARTIFACTS/board-smaller.png"
crop_board "$ARTIFACTS/empty.png" "$ARTIFACTS/board-empty.png"
[ "$(pixels_differing "$ARTIFACTS/board-smaller.png" "$ARTIFACTS/board-empty.png")" = 0 ] ||
  fail "the empty board's wheel changed the board"
record=$("$PICBOARD_E2E_TOOLS/read_board" "$E2E_TMP/top/ATest.dat") || fail "the board file does not read back"
echo "$record"
expected="$((l - 85)) $((t - 2)) 160 80 False True TPngImage $(md5sum "$pics/field.png" | cut -d' ' -f1)"
[ "$record" = "$expected" ] || fail "record differs from: $expected"
close_app_window
echo "PASS"
