#!/usr/bin/env bash
# Dropping onto the board from another program, a drag source of our own driven by the real
# pointer: two files land at the drop point, the second 16 pixels right and down; raw PNG
# bytes land as a picture of their own; text is refused; the saved board file holds every
# dropped picture's own bytes at its drop point.
. "$(dirname "$0")/lib.sh"
e2e_display
work="$E2E_TMP/top/work"
pics="$E2E_TMP/pics"
mkdir -p "$work" "$pics"
convert -size 40x30 xc:'#e02020' "$pics/red.png"
convert -size 20x20 xc:'#2040e0' "$pics/blue.png"
convert -size 30x24 xc:'#20b040' "$pics/green.png"

start_app "$work"
xdotool windowsize "$WIN" 420 260
wait_until window_sized 420 260 || fail "the window was not resized"

# Two files at client (150, 60), board (65, 58).
drag_to 150 60 --files "$pics/red.png" "$pics/blue.png"
[ "$DROP_RESULT" = copy ] || fail "the files were not taken: '$DROP_RESULT'"
shot_until files 166 76 32 64 224 || fail "no blue picture 16 pixels on"
near "$(at files 150 60)" 224 32 32 || fail "no red picture at the drop point: $(at files 150 60)"
near "$(at files 189 89)" 224 32 32 || fail "red picture smaller than its file"
near "$(at files 149 60)" 255 255 255 || fail "red picture left of the drop point"
near "$(at files 166 76)" 32 64 224 || fail "no blue picture 16 pixels on: $(at files 166 76)"
near "$(at files 165 75)" 224 32 32 || fail "blue picture not 16 pixels on"
near "$(at files 185 95)" 32 64 224 || fail "blue picture smaller than its file"

# Raw PNG bytes, as a browser drags a picture, at client (300, 150).
drag_to 300 150 --data image/png "$pics/green.png"
[ "$DROP_RESULT" = copy ] || fail "the picture data was not taken: '$DROP_RESULT'"
shot_until data 300 150 32 176 64 || fail "no picture from the data"
near "$(at data 300 150)" 32 176 64 || fail "no picture from the data: $(at data 300 150)"
near "$(at data 329 173)" 32 176 64 || fail "data picture smaller than its bytes"
near "$(at data 330 150)" 255 255 255 || fail "data picture wider than its bytes"

# Text is refused: the source sees no drop, the board stays as it was.
drag_to 250 200 --text "$pics/red.png"
[ "$DROP_RESULT" = ignore ] || fail "text was taken: '$DROP_RESULT'"
shot text
near "$(at text 250 200)" 255 255 255 || fail "something placed from text"

# Saved: three records at the drop points, each with its own file's bytes.
click_at 40 13
wait_file "$E2E_TMP/top/ATest.dat" || fail "no board file"
"$PICBOARD_E2E_TOOLS/read_board" "$E2E_TMP/top/ATest.dat" >"$ARTIFACTS/records.txt" || fail "the board file does not read back"
cat "$ARTIFACTS/records.txt"
md5() { md5sum "$1" | cut -d' ' -f1; }
expected="65 58 40 30 True False TPngImage $(md5 "$pics/red.png")
81 74 20 20 True False TPngImage $(md5 "$pics/blue.png")
215 148 30 24 True False TPngImage $(md5 "$pics/green.png")"
[ "$(cat "$ARTIFACTS/records.txt")" = "$expected" ] || fail "records differ from: $expected"
close_app_window
echo "PASS"
