# Helpers for the real-window tests: an X server, the program in a working directory of
# its own, its window, pointer and keyboard through xdotool, and screenshots.
# Source it from a test script: . "$(dirname "$0")/lib.sh"
set -euo pipefail

PICBOARD=$(readlink -f "${1:?picboard executable}")
E2E_TMP=$(mktemp -d)
E2E_PIDS=()
ARTIFACTS=${PICBOARD_E2E_ARTIFACTS:-$E2E_TMP/artifacts}
mkdir -p "$ARTIFACTS"

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# How long a wait for the program or the X server may take before it fails. Every wait
# polls for its condition and ends as soon as it holds, so the margin costs nothing where
# the machine is quick. The slowest waits measured with every core busy (a load of 30 to
# 60 on 15 cores) were a start of the program up to its first paint, 0.4 s, and the open
# dialog's showing, 0.2 s: 60 s leaves a margin of a hundred.
E2E_WAIT=${PICBOARD_E2E_WAIT:-60}

# Runs a command every 0.1 s until it succeeds; fails (returns 1) after E2E_WAIT seconds.
wait_until() {
  local end=$((SECONDS + E2E_WAIT))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# Uses the display test.sh started, or starts an Xvfb of our own.
e2e_display() {
  if [ -n "${PICBOARD_E2E_DISPLAY:-}" ] && xdpyinfo -display "$PICBOARD_E2E_DISPLAY" >/dev/null 2>&1; then
    export DISPLAY=$PICBOARD_E2E_DISPLAY
    return
  fi
  local n
  for n in $(seq 150 199); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  # -noreset: a server resets when its last client leaves, and refuses the next program
  # that connects meanwhile (between two starts of a test).
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  export DISPLAY=":$n"
  wait_until xdpyinfo >/dev/null 2>&1 || fail "no X server"
}

# Starts the program in directory $1; sets APP_PID and WIN (its window id).
start_app() {
  local dir=$1
  mkdir -p "$dir"
  start_command "$dir" env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb "$PICBOARD"
}

# Runs a command in directory $1 that becomes the program (by exec), and waits for its
# window; sets APP_PID and WIN.
start_command() {
  local dir=$1
  shift
  (cd "$dir" && exec "$@" >"$E2E_TMP/app.log" 2>&1) &
  APP_PID=$!
  E2E_PIDS+=("$APP_PID")
  WIN=""
  wait_until app_window || { cat "$E2E_TMP/app.log" >&2; fail "the window did not appear"; }
  # Input is taken once the window has drawn itself: its event loop runs.
  wait_until window_drawn || fail "the window did not draw itself"
}

# Sets WIN to the window of this process and name (--all: xdotool matches any one condition
# by default). Not by the windows seen before the start: the X server gives a new window
# the id of one just destroyed.
app_window() {
  WIN=$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Form1$' 2>/dev/null |
    head -n 1 || true)
  [ -n "$WIN" ]
}

# The window shows its white board and, left of it, the face colour of its buttons.
window_drawn() {
  window_geometry 2>/dev/null || return 1
  screenshot "$E2E_TMP/start.png"
  [ "$(pixel_at "$E2E_TMP/start.png" $((WX + 150)) $((WY + 100)))" = "255,255,255" ] &&
    [ "$(pixel_at "$E2E_TMP/start.png" $((WX + 40)) $((WY + 150)))" != "255,255,255" ] &&
    [ "$(pixel_at "$E2E_TMP/start.png" $((WX + 40)) $((WY + 150)))" != "0,0,0" ]
}

stop_app() {
  kill "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
}

# Closes the window as the close button of a window manager would: once, since the tool
# returns only when the X server has delivered the message (it fails otherwise).
close_app_window() { "${PICBOARD_E2E_TOOLS:?}/close_window" "$WIN" || fail "close message not sent"; }

# Running and not yet ended (an ended child stays a zombie until it is waited for).
app_running() {
  local state
  state=$(ps -o stat= -p "$APP_PID" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}
app_ended() { ! app_running; }
# Waits for the program to end, after a close.
wait_app_end() { wait_until app_ended; }
# Waits until file $1 exists and is not empty (a save's outcome).
wait_file() { wait_until test -s "$1"; }

# Window geometry: sets WX WY WW WH (client area, root coordinates).
window_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$WIN" | sed 's/^/W/')"
  WX=$WX WY=$WY WW=$WWIDTH WH=$WHEIGHT
}

# The window's client area is $1 x $2 (after a resize); sets WX WY WW WH.
window_sized() {
  window_geometry
  [ "$WW" = "$1" ] && [ "$WH" = "$2" ]
}

# Pointer actions in client coordinates of the window. The X server takes them in order,
# and the program handles them in order: what follows waits for the outcome it checks.
click_at() { xdotool mousemove --window "$WIN" "$1" "$2" click "${3:-1}"; }
move_to() { xdotool mousemove --window "$WIN" "$1" "$2"; }
pointer_pos() { eval "$(xdotool getmouselocation --shell)"; echo "$X $Y"; }

# A screenshot of the whole screen to $1 (PNG).
screenshot() { import -window root "$1"; }
# The colour of one pixel of a screenshot, as "r,g,b".
pixel_at() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# The id of a visible override-redirect popup (menu) window of the program, if any. (--all:
# windows of this process, not every window of any name.)
popup_window() {
  local w
  for w in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name "" 2>/dev/null); do
    [ "$w" = "$WIN" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q "Override Redirect State: yes" && { echo "$w"; return; }
  done
  true
}

popup_shown() { [ -n "$(popup_window)" ]; }
no_popup() { [ -z "$(popup_window)" ]; }
# Waits for a menu and prints its id.
wait_popup() { wait_until popup_shown && popup_window; }

# Opens the board's context menu at client point (x, y) and chooses its n-th usable entry:
# the keys go to the menu only once it shows, and the entry is chosen once it has closed.
menu_choose() {
  click_at "$1" "$2" 3
  wait_until popup_shown || fail "no context menu at $1,$2"
  local i
  for i in $(seq "$3"); do xdotool key Down; done
  xdotool key Return
  wait_until no_popup || fail "the context menu stayed open"
}

# The id of a visible top-level window of the program other than the main window and the
# menus: a dialog or a message box.
dialog_window() {
  local w root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for w in $(xdotool search --all --onlyvisible --pid "$APP_PID" --name "" 2>/dev/null); do
    [ "$w" = "$WIN" ] && continue
    [ "$(printf '%d' "$root")" = "$w" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q "Override Redirect State: no" || continue
    [ "$(xwininfo -id "$w" | awk '/Width:/ {print $2}')" -gt 1 ] && { echo "$w"; return; }
  done
  true
}

dialog_shown() { [ -n "$(dialog_window)" ]; }
no_dialog() { [ -z "$(dialog_window)" ]; }
# Waits for a dialog or message box and prints its id.
wait_dialog() { wait_until dialog_shown && dialog_window; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }
gone() { ! viewable "$1"; }

# Types a full path into the open dialog that is showing, confirms it and waits for the
# dialog to close.
dialog_open() {
  local d
  d=$(wait_dialog) || fail "no file dialog"
  # A dialog that is still being mapped refuses the focus until it is.
  wait_until xdotool windowfocus --sync "$d" 2>/dev/null || fail "the dialog takes no focus"
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  # While the file name's completion list shows (it comes when the dialog has read the
  # folder, at no set time), Return takes the list's choice and closes the list; the dialog
  # then needs another. So Return is pressed again while the dialog stays open with no list
  # for a second. A Return too many is harmless: the dialog has taken the name, and the
  # main window's buttons are not pressed by Return.
  xdotool key Return
  local end=$((SECONDS + E2E_WAIT)) quiet=0
  while viewable "$d"; do
    [ "$SECONDS" -lt "$end" ] || fail "the dialog did not take $1"
    if no_popup; then quiet=$((quiet + 1)); else quiet=0; fi
    if [ "$quiet" -ge 10 ]; then
      xdotool key Return
      quiet=0
    fi
    sleep 0.1
  done
}

# The board area of a screenshot (client coordinates 85,2 and the board's size) to $2.
crop_board() {
  window_geometry
  convert "$1" -crop "$((WW - 90))x$((WH - 10))+$((WX + 85))+$((WY + 2))" +repage "$2"
}

# Counts the pixels that differ between two pictures of the same size.
pixels_differing() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }

# Whether colour "r,g,b" lies within 24 of each expected component: near "$c" R G B
near() {
  local IFS=,
  read -r r g b <<<"$1"
  [ $((r > $2 ? r - $2 : $2 - r)) -le 24 ] && [ $((g > $3 ? g - $3 : $3 - g)) -le 24 ] &&
    [ $((b > $4 ? b - $4 : $4 - b)) -le 24 ]
}
# A screenshot named $1 among the artifacts, and the colour at client point ($2, $3) of it
# (window_geometry must have run).
shot() { screenshot "$ARTIFACTS/$1.png"; }
at() { pixel_at "$ARTIFACTS/$1.png" $((WX + $2)) $((WY + $3)); }
# Takes screenshot $1 until client point ($2, $3) shows colour ($4, $5, $6), for a repaint
# that a busy machine delivers late; fails after E2E_WAIT seconds.
shot_shows() {
  shot "$1"
  near "$(at "$1" "$2" "$3")" "$4" "$5" "$6"
}
shot_until() { wait_until shot_shows "$@"; }

# Starts our drag source (tools/drag_source) with its arguments after x and y, drags from it
# to client point (x, y) of the program's window with the left button and lets go there;
# sets DROP_RESULT to how the source saw the drop end (copy, ignore).
drag_to() {
  local x=$1 y=$2
  shift 2
  "${PICBOARD_E2E_TOOLS:?}/drag_source" "$@" >"$E2E_TMP/source.out" 2>"$E2E_TMP/source.log" &
  local pid=$!
  E2E_PIDS+=("$pid")
  local src=""
  source_window() {
    src=$(xdotool search --all --onlyvisible --pid "$pid" --name '^drag_source$' 2>/dev/null | head -n 1 || true)
    [ -n "$src" ]
  }
  wait_until source_window || fail "no drag source window"
  xdotool mousemove --window "$src" 40 30 mousedown 1
  wait_until grep -q '^drag started' "$E2E_TMP/source.log" || fail "the drag did not start"
  # The moves are paced as a hand moves: the drag sends the target its position as each
  # one arrives, and the drop goes where the last one was.
  local i
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$WIN" $((x - 40 + i * 5)) $((y - 40 + i * 5))
    sleep 0.1
  done
  xdotool mousemove --window "$WIN" "$x" "$y"
  sleep 0.3
  xdotool mouseup 1
  wait_file "$E2E_TMP/source.out" || fail "the drag did not end"
  DROP_RESULT=$(cat "$E2E_TMP/source.out")
}
