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
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return; sleep 0.1; done
  fail "no X server"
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
  # The window of this process and name (--all: xdotool matches any one condition by
  # default). Not by the windows seen before the start: the X server gives a new window
  # the id of one just destroyed.
  for _ in $(seq 100); do
    WIN=$(xdotool search --all --onlyvisible --pid "$APP_PID" --name '^Form1$' 2>/dev/null |
      head -n 1 || true)
    [ -n "$WIN" ] && break
    sleep 0.1
  done
  [ -n "$WIN" ] || { cat "$E2E_TMP/app.log" >&2; fail "the window did not appear"; }
  sleep 0.3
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

# Window geometry: sets WX WY WW WH (client area, root coordinates).
window_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$WIN" | sed 's/^/W/')"
  WX=$WX WY=$WY WW=$WWIDTH WH=$WHEIGHT
}

# Pointer actions in client coordinates of the window.
click_at() { xdotool mousemove --window "$WIN" "$1" "$2" click "${3:-1}"; sleep 0.3; }
move_to() { xdotool mousemove --window "$WIN" "$1" "$2"; sleep 0.1; }
pointer_pos() { eval "$(xdotool getmouselocation --shell)"; echo "$X $Y"; }

# A screenshot of the whole screen to $1 (PNG).
screenshot() { import -window root "$1"; }
# The colour of one pixel of a screenshot, as "r,g,b".
pixel_at() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# The id of a visible override-redirect popup (menu) window of the program, if any.
popup_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" --name "" 2>/dev/null); do
    [ "$w" = "$WIN" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q "Override Redirect State: yes" && { echo "$w"; return; }
  done
  true
}

# Opens the board's context menu at client point (x, y) and chooses its n-th usable entry.
menu_choose() {
  click_at "$1" "$2" 3
  local i
  for i in $(seq "$3"); do xdotool key Down; done
  xdotool key Return
  sleep 0.4
}

# The id of a visible top-level window of the program other than the main window and the
# menus: a dialog or a message box.
dialog_window() {
  local w root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  for w in $(xdotool search --onlyvisible --pid "$APP_PID" --name "" 2>/dev/null); do
    [ "$w" = "$WIN" ] && continue
    [ "$(printf '%d' "$root")" = "$w" ] && continue
    xwininfo -id "$w" 2>/dev/null | grep -q "Override Redirect State: no" || continue
    [ "$(xwininfo -id "$w" | awk '/Width:/ {print $2}')" -gt 1 ] && { echo "$w"; return; }
  done
  true
}

wait_dialog() {
  local w=""
  for _ in $(seq 50); do
    w=$(dialog_window)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.1
  done
  return 1
}

# Types a full path into the open dialog that is showing and confirms it.
dialog_open() {
  local d
  d=$(wait_dialog) || fail "no file dialog"
  sleep 0.3
  # A dialog that is still being mapped refuses the focus for a moment.
  for _ in $(seq 20); do xdotool windowfocus --sync "$d" 2>/dev/null && break; sleep 0.1; done
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  sleep 0.3
  # The first Return may only take the completion list's choice; the dialog then needs one more.
  local i
  for i in 1 2 3; do
    xdotool key Return
    sleep 0.5
    xwininfo -id "$d" 2>/dev/null | grep -q "IsViewable" || break
  done
  sleep 0.3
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
# that a busy machine delivers late; fails after about three seconds.
shot_until() {
  local _
  for _ in $(seq 30); do
    shot "$1"
    near "$(at "$1" "$2" "$3")" "$4" "$5" "$6" && return 0
    sleep 0.1
  done
  return 1
}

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
  for _ in $(seq 50); do
    src=$(xdotool search --all --onlyvisible --pid "$pid" --name '^drag_source$' 2>/dev/null | head -n 1 || true)
    [ -n "$src" ] && break
    sleep 0.1
  done
  [ -n "$src" ] || fail "no drag source window"
  sleep 0.3
  xdotool mousemove --window "$src" 40 30 mousedown 1
  sleep 0.3
  local i
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$WIN" $((x - 40 + i * 5)) $((y - 40 + i * 5))
    sleep 0.1
  done
  xdotool mousemove --window "$WIN" "$x" "$y"
  sleep 0.3
  xdotool mouseup 1
  for _ in $(seq 50); do [ -s "$E2E_TMP/source.out" ] && break; sleep 0.1; done
  DROP_RESULT=$(cat "$E2E_TMP/source.out")
  sleep 0.8
}
