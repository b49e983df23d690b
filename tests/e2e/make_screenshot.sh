#!/usr/bin/env bash
# Makes the README's screenshot: the real program under Xvfb with a few pictures placed
# through its own menu and dialog, a large photo among them scaled down with the wheel. Usage: make_screenshot.sh PICBOARD OUTPUT.png
. "$(dirname "$0")/lib.sh"
out=$(readlink -f "$2")
e2e_display
pics="$E2E_TMP/pics"
mkdir -p "$pics"
convert -size 150x110 gradient:'#ffd56b-#f0743e' -fill '#ffffff80' -draw "circle 50,45 50,15" "$pics/sun.png"
convert -size 1200x900 -seed 7 plasma:fractal -blur 0x6 -quality 90 "$pics/photo.jpg"
convert -size 90x90 xc:none -fill '#3d8fd6' -draw "roundrectangle 5,5 85,85 14,14" \
  -fill white -draw "polygon 30,25 70,45 30,65" "$pics/play.png"
convert -size 120x70 xc:'#7bc67b' -fill '#2e7d32' -draw "rectangle 10,10 110,60" "$pics/leaf.bmp"

start_app "$E2E_TMP/work"
xdotool windowsize "$WIN" 520 330
wait_until window_sized 520 330 || fail "the window was not resized"
menu_choose 100 12 1; dialog_open "$pics/sun.png"
menu_choose 250 90 1; dialog_open "$pics/photo.jpg"
move_to 252 92
xdotool click --repeat 7 --delay 150 5
menu_choose 330 20 1; dialog_open "$pics/leaf.bmp"
menu_choose 190 170 1; dialog_open "$pics/play.png"
xdotool mousemove --window "$WIN" 510 320
# The last picture placed shows once the program has drawn everything before it.
shot_until screen 200 180 61 143 214 || fail "the last picture did not show"
cp "$ARTIFACTS/screen.png" "$E2E_TMP/screen.png"
convert "$E2E_TMP/screen.png" -crop "${WW}x${WH}+${WX}+${WY}" +repage -strip "$out"
close_app_window
echo "wrote $out"
