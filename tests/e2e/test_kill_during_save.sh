#!/usr/bin/env bash
# Saves killed with SIGKILL part-way: a first save leaves no board file, a later one leaves
# the former board file whole, and the hidden new files they leave are removed when the
# program starts again.
. "$(dirname "$0")/lib.sh"
e2e_display
top="$E2E_TMP/top"
work="$top/work"
pics="$E2E_TMP/pics"
mkdir -p "$work" "$pics"
# Large noisy pictures make a save take long enough to be killed in the middle.
convert -size 1500x1500 xc: +noise Random "$pics/noise.png"

# Three of them, each placed up and left of the one before, on a free spot of the board.
place_board() {
  local i
  for i in 0 1 2; do
    menu_choose $((200 - 50 * i)) $((150 - 50 * i)) 1
    dialog_open "$pics/noise.png"
  done
}

# The load has ended when the board shows the noise picture at client (110, 60), or an
# error box.
loaded() {
  dialog_shown && return 0
  screenshot "$ARTIFACTS/loaded.png"
  [ "$(pixel_at "$ARTIFACTS/loaded.png" $((WX + 110)) $((WY + 60)))" != "255,255,255" ]
}
others() { find "$top" -mindepth 1 -maxdepth 1 ! -name work ! -name ATest.dat -printf '%f\n'; }

# Clicks 保存 and kills the program after $1 seconds: a moment in the save on a quick
# machine, before it or after it on others; the checks hold whenever the kill comes.
save_and_kill() {
  xdotool mousemove --window "$WIN" 40 12 click 1
  sleep "$1"
  kill -9 "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
}

# First saves, killed at different moments: no board file, or a whole one when the save
# ended before the kill (its size is checked against a complete save below).
leftovers=0
sizes=()
for delay in 0.02 0.05 0.1; do
  rm -f "$top/ATest.dat"
  start_app "$work"
  place_board
  save_and_kill "$delay"
  if [ -e "$top/ATest.dat" ]; then sizes+=("$(stat -c %s "$top/ATest.dat")"); fi
  if [ -n "$(others)" ]; then leftovers=$((leftovers + 1)); fi
  # The next start removes what the killed save left.
  start_app "$work"
  [ -z "$(others)" ] || fail "files left after a start: $(others)"
  stop_app
done
echo "killed first saves that left a new file behind: $leftovers of 3"

# A complete save, then saves killed part-way: the board file stays as it was.
rm -f "$top/ATest.dat"
start_app "$work"
place_board
xdotool mousemove --window "$WIN" 40 12 click 1
saved() { [ -s "$top/ATest.dat" ] && [ -z "$(others)" ]; }
wait_until saved
[ -s "$top/ATest.dat" ] || fail "the save made no board file"
cp "$top/ATest.dat" "$E2E_TMP/saved.dat"
for size in "${sizes[@]}"; do
  [ "$size" = "$(stat -c %s "$E2E_TMP/saved.dat")" ] || fail "a killed first save left a board file of $size bytes"
done
for delay in 0.02 0.05; do
  save_and_kill "$delay"
  cmp -s "$top/ATest.dat" "$E2E_TMP/saved.dat" || fail "a killed save changed the board file"
  start_app "$work"
  [ -z "$(others)" ] || fail "files left after a start: $(others)"
  # The board file still loads, and the next save saves its board.
  click_at 40 36
  window_geometry
  wait_until loaded || fail "the board did not load"
  [ -z "$(dialog_window)" ] || fail "loading the board file failed"
done
stop_app
echo "PASS"
