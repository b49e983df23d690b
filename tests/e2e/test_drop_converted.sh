#!/usr/bin/env bash
# Dropping WebP, AVIF, HEIC, HEIF and SVG pictures onto the board from another program, a
# drag source of our own driven by the real pointer: five files land at the drop point, one
# after another 16 pixels right and down; WebP data alone, as a browser offers it, lands as
# a picture of its own. The saved board file holds each as a TPngImage record at its drop
# point whose PNG has the pixels of the format's own decoder (within 2 levels; an SVG within
# 2 % of its pixels).
. "$(dirname "$0")/lib.sh"
for tool in cwebp dwebp avifenc avifdec heif-enc heif-convert rsvg-convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"; exit 0; }
done
e2e_display
work="$E2E_TMP/top/work"
pics="$E2E_TMP/pics"
refs="$E2E_TMP/refs"
mkdir -p "$work" "$pics" "$refs" "$E2E_TMP/stored"
# Solid pictures of 40 x 30, each of its own colour, the first two with a transparent band
# along their right edge; written as RGB(A), since heif-enc misreads palette PNGs.
convert -size 34x30 xc:'#e02020' -background none -extent 40x30 "PNG32:$pics/red.png"
convert -size 34x30 xc:'#2040e0' -background none -extent 40x30 "PNG32:$pics/blue.png"
convert -size 40x30 xc:'#20b040' "PNG24:$pics/green.png"
convert -size 40x30 xc:'#e0c020' "PNG24:$pics/yellow.png"
cwebp -quiet -lossless -exact "$pics/red.png" -o "$pics/a.webp"
avifenc -s 10 -j 1 "$pics/blue.png" "$pics/b.avif" >/dev/null
heif-enc -q 90 "$pics/green.png" -o "$pics/c.heic" >/dev/null
heif-enc -q 90 "$pics/yellow.png" -o "$pics/d.heif" >/dev/null
cat >"$pics/e.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">
 <rect width="40" height="30" fill="#c020c0"/>
 <circle cx="30" cy="20" r="6" fill="#ffffff"/>
</svg>
SVG
cwebp -quiet -q 90 "$pics/green.png" -o "$pics/data.webp"
dwebp -quiet "$pics/a.webp" -o "$refs/1.png"
avifdec -j 1 --depth 8 "$pics/b.avif" "$refs/2.png" >/dev/null
heif-convert "$pics/c.heic" "$refs/3.png" >/dev/null
heif-convert "$pics/d.heif" "$refs/4.png" >/dev/null
rsvg-convert -w 40 -h 30 -o "$refs/5.png" "$pics/e.svg"
dwebp -quiet "$pics/data.webp" -o "$refs/6.png"

start_app "$work"
xdotool windowsize "$WIN" 420 260
wait_until window_sized 420 260 || fail "the window was not resized"

# Five files at client (120, 40), board (35, 38).
drag_to 120 40 --files "$pics/a.webp" "$pics/b.avif" "$pics/c.heic" "$pics/d.heif" "$pics/e.svg"
[ "$DROP_RESULT" = copy ] || fail "the files were not taken: '$DROP_RESULT'"
shot_until files 186 106 192 32 192
near "$(at files 122 42)" 224 32 32 || fail "no WebP picture at the drop point: $(at files 122 42)"
near "$(at files 156 50)" 255 255 255 || fail "the WebP picture's transparent band is not see-through: $(at files 156 50)"
near "$(at files 138 58)" 32 64 224 || fail "no AVIF picture 16 pixels on: $(at files 138 58)"
near "$(at files 154 74)" 32 176 64 || fail "no HEIC picture 32 pixels on: $(at files 154 74)"
near "$(at files 170 90)" 224 192 32 || fail "no HEIF picture 48 pixels on: $(at files 170 90)"
near "$(at files 186 106)" 192 32 192 || fail "no SVG picture 64 pixels on: $(at files 186 106)"
near "$(at files 223 133)" 192 32 192 || fail "SVG picture smaller than 40 x 30: $(at files 223 133)"
near "$(at files 224 134)" 255 255 255 || fail "SVG picture larger than 40 x 30: $(at files 224 134)"
near "$(at files 214 124)" 255 255 255 || fail "no circle in the SVG picture: $(at files 214 124)"

# WebP data alone, as a browser drags a picture, at client (320, 160).
drag_to 320 160 --data image/webp "$pics/data.webp"
[ "$DROP_RESULT" = copy ] || fail "the WebP data was not taken: '$DROP_RESULT'"
shot_until data 320 160 32 176 64
near "$(at data 359 189)" 32 176 64 || fail "WebP data picture smaller than 40 x 30"
near "$(at data 360 160)" 255 255 255 || fail "WebP data picture wider than 40 x 30"

# Saved: six PNG records at their drop points, each with the decoder's pixels.
click_at 40 13
wait_file "$E2E_TMP/top/ATest.dat" || fail "the board was not saved"
"$PICBOARD_E2E_TOOLS/read_board" "$E2E_TMP/top/ATest.dat" "$E2E_TMP/stored" >"$ARTIFACTS/records.txt" ||
  fail "the board file does not read back"
cat "$ARTIFACTS/records.txt"
places="35 38
51 54
67 70
83 86
99 102
235 158"
[ "$(cut -d' ' -f1,2 "$ARTIFACTS/records.txt")" = "$places" ] || fail "records not at: $places"
[ "$(cut -d' ' -f3-7 "$ARTIFACTS/records.txt" | sort -u)" = "40 30 True False TPngImage" ] ||
  fail "records not all 40 x 30 self-sizing PNG pictures"
for n in 1 2 3 4 5 6; do
  file "$E2E_TMP/stored/$n.dat" | grep -q "PNG image data, 40 x 30" || fail "record $n holds no 40 x 30 PNG"
  # Raster pictures: no pixel more than 1 % of the range (2.55 levels) off. The SVG: at most
  # 2 % of its 1200 pixels more than 12.5 % off (the renderers' antialiasing differs).
  fuzz=1% limit=0
  [ "$n" = 5 ] && fuzz=12.5% limit=24
  off=$({ compare -metric AE -fuzz "$fuzz" "png:$E2E_TMP/stored/$n.dat" "$refs/$n.png" null: 2>&1 || true; } | awk '{print int($1)}')
  [ "$off" -le "$limit" ] || fail "record $n: $off pixels differ from its format's own decoder"
done
close_app_window
echo "PASS"
