#!/usr/bin/env bash
# A board of 131,072 one-pixel GIFs, each stretched over 16384 x 16384 pixels with the real
# wheel: a board file made of the saved record doubled, loaded and saved again. Each paint
# draws the front picture only and the progress note repaints seldom, so both take seconds
# (the save took hours before, one repaint of every item per record); the save writes the
# board back byte for byte.
. "$(dirname "$0")/lib.sh"
e2e_display
top="$E2E_TMP/top"
work="$top/work"
pics="$E2E_TMP/pics"
mkdir -p "$work" "$pics"
convert -size 1x1 xc:blue "$pics/pixel.gif"

hidden_files() { find "$top" -maxdepth 1 -name '.ATest.dat.*' -printf '%f\n'; }
# Waits up to $1 seconds for the save to end: no new file beside the board file any more.
wait_saved() {
  for _ in $(seq $(($1 * 10))); do
    [ -s "$top/ATest.dat" ] && [ -z "$(hidden_files)" ] && return
    sleep 0.1
  done
  fail "the save did not end within $1 s"
}

start_app "$work"
xdotool windowsize "$WIN" 700 500
sleep 0.5
window_geometry
drag_to 200 150 --files "$pics/pixel.gif"
[ "$DROP_RESULT" = copy ] || fail "the picture was not placed"
# Enough notches for the largest box, about the pixel under the pointer.
move_to 200 150
xdotool click --repeat 60 --delay 30 4
sleep 0.5
xdotool mousemove --window "$WIN" 40 12 click 1
wait_saved 30
stop_app

# 2^17 copies of the record.
cp "$top/ATest.dat" "$E2E_TMP/board.dat"
record_size=$(stat -c %s "$E2E_TMP/board.dat")
for _ in $(seq 17); do
  cat "$E2E_TMP/board.dat" "$E2E_TMP/board.dat" >"$E2E_TMP/twice.dat"
  mv "$E2E_TMP/twice.dat" "$E2E_TMP/board.dat"
done
cp "$E2E_TMP/board.dat" "$top/ATest.dat"
echo "board file: $(stat -c %s "$top/ATest.dat") bytes, records of $record_size"

start_app "$work"
xdotool windowsize "$WIN" 700 500
sleep 0.5
window_geometry
at_board() { at "$1" 400 300; }
shot empty
[ "$(at_board empty)" = "255,255,255" ] || fail "the board is not empty at the start"
xdotool mousemove --window "$WIN" 40 37 click 1
# A few seconds here; the margin is for a busy machine.
loaded=""
for _ in $(seq 600); do
  shot loaded
  [ "$(at_board loaded)" = "0,0,255" ] && { loaded=yes; break; }
  sleep 0.2
done
[ -n "$loaded" ] || fail "the board did not show the loaded pictures within 120 s"
app_running || fail "the program ended during the load"

rm -f "$top/ATest.dat"
xdotool mousemove --window "$WIN" 40 12 click 1
sleep 1
shot saving
# A few seconds here, hours before; the margin is for a busy machine.
wait_saved 120
cmp -s "$top/ATest.dat" "$E2E_TMP/board.dat" || fail "the saved board differs from the loaded one"
app_running || fail "the program ended during the save"
stop_app
echo "stretched board loaded and saved"
