# A desktop for driving the real program as a person would: Xvfb with the openbox window
# manager, and helpers that find windows, read their frames and click controls by their
# template places. Sourced by tests/desktop/*_test.sh and scripts/screenshots.
# Needs: Xvfb, openbox, xdotool, xprop and xwininfo (x11-utils).

desktop_pids=()
desktop_dir=""
dialogs="${dialogs:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/res/dialogs}"

# Runs COMMAND... until it succeeds, for at most SECONDS.
eventually() {
  local seconds="$1" deadline
  shift
  deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Starts an X server of SIZE (e.g. 1280x800) and a window manager on it with its stock
# settings: WINDOW_MANAGER, openbox unless told (icewm is the other one tried).
desktop_start() {
  local size="$1" manager="${2:-openbox}"
  desktop_dir="$(mktemp -d)"
  mkdir -m 700 "$desktop_dir/runtime" "$desktop_dir/home"
  Xvfb -screen 0 "${size}x24" -nolisten tcp -displayfd 3 3>"$desktop_dir/display" 2>"$desktop_dir/xvfb.log" &
  desktop_pids+=($!)
  eventually 10 test -s "$desktop_dir/display" || { echo "desktop: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(cat "$desktop_dir/display")"
  export XDG_RUNTIME_DIR="$desktop_dir/runtime"
  # No session bus, whatever the machine has: libdbus would start one for the display
  # (dbus-x11), and any value of QT_LINUX_ACCESSIBILITY_ALWAYS_ON turns Qt's accessibility on.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$desktop_dir/no-session-bus"
  unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON AT_SPI_BUS_ADDRESS
  # A home of its own, so that no user's openbox settings change the window manager.
  HOME="$desktop_dir/home" XDG_CONFIG_HOME="$desktop_dir/home/.config" "$manager" >"$desktop_dir/wm.log" 2>&1 &
  desktop_pids+=($!)
  eventually 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    { echo "desktop: $manager did not start" >&2; return 1; }
}

desktop_stop() {
  local pid
  for ((i = ${#desktop_pids[@]} - 1; i >= 0; i--)); do kill "${desktop_pids[i]}" 2>/dev/null || true; done
  for pid in "${desktop_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  desktop_pids=()
  [ -z "$desktop_dir" ] || rm -rf "$desktop_dir"
}

screen_size() { xwininfo -root | awk '/^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w, h}'; }

# --- windows -----------------------------------------------------------------------------
# The ids of the program's visible top-level windows whose title matches the regular
# expression, oldest first.
windows_named() { xdotool search --onlyvisible --classname quorvane 2>/dev/null | while read -r id; do
    xprop -id "$id" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p' | grep -Eq "$1" && echo "$id"
  done; }
# The visible window with a title matching the expression and not among the ids that follow,
# waited for up to SECONDS.
find_window() {
  local title="$1" seconds="$2" id
  shift 2
  local deadline=$((SECONDS + seconds))
  while :; do
    for id in $(windows_named "$title"); do
      [[ " $* " == *" $id "* ]] || { echo "$id"; return 0; }
    done
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
gone() { ! viewable "$1"; }
# Client area on the screen: X Y WIDTH HEIGHT.
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}
# The window with the frame that the window manager drew around it: X Y WIDTH HEIGHT.
frame_geometry() {
  local x y w h left right top bottom
  read -r x y w h < <(client_geometry "$1")
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}

# --- where windows are -----------------------------------------------------------------------
# X Y WIDTH HEIGHT of the screen less the window manager's panels.
work_area() { xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}'; }
inside_work_area() {
  local x y w h ax ay aw ah
  read -r x y w h < <(frame_geometry "$1")
  read -r ax ay aw ah < <(work_area)
  ((x >= ax && y >= ay && x + w <= ax + aw && y + h <= ay + ah))
}
frames_apart() {
  local ax ay aw ah bx by bw bh
  read -r ax ay aw ah < <(frame_geometry "$1")
  read -r bx by bw bh < <(frame_geometry "$2")
  ((ax + aw <= bx || bx + bw <= ax || ay + ah <= by || by + bh <= ay))
}
# FIRST is not covered by SECOND: apart from it, or above it in the window manager's stacking.
uncovered_by() {
  frames_apart "$1" "$2" && return 0
  local stacking first second
  stacking="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')"
  first="$(printf '0x%x' "$1")" second="$(printf '0x%x' "$2")"
  local order=() id
  for id in $stacking; do order+=("$(printf '0x%x' "$id")"); done
  local i first_at=-1 second_at=-1
  for i in "${!order[@]}"; do
    [ "${order[i]}" = "$first" ] && first_at=$i
    [ "${order[i]}" = "$second" ] && second_at=$i
  done
  ((first_at > second_at))
}

# --- dialog units --------------------------------------------------------------------------
# The main window's client area is its template's size in dialog units; from it come the
# dialog font's base units, as the program computes them.
template_size() { sed -n 's/^dialog [0-9-]* [0-9-]* [0-9-]* \([0-9]*\) \([0-9]*\) .*/\1 \2/p' "$dialogs/$1.txt"; }
control_rect() {
  sed -n "s/^control $2 [a-z]* \"[^\"]*\" \([0-9-]*\) \([0-9-]*\) \([0-9]*\) \([0-9]*\).*/\1 \2 \3 \4/p" \
    "$dialogs/$1.txt" | head -n 1
}
control_kind() { sed -n "s/^control $2 \([a-z]*\) .*/\1/p" "$dialogs/$1.txt" | head -n 1; }
base_x=0 base_y=0
measure_base_units() {
  local w h tw th
  read -r _ _ w h < <(client_geometry "$1")
  read -r tw th < <(template_size 102)
  base_x=$(((w * 4 + tw / 2) / tw))
  base_y=$(((h * 8 + th / 2) / th))
}
px_x() { echo $((($1 * base_x + 2) / 4)); }
px_y() { echo $((($1 * base_y + 4) / 8)); }
# Clicks control NUMBER of dialog TEMPLATE in window ID, brought to the front first as a person
# would: a check box on its box, anything else in its middle.
click() {
  local id="$1" template="$2" number="$3" x y w h cx cy rect
  rect="$(control_rect "$template" "$number")"
  [ -n "$rect" ] || { echo "desktop: no control $number in dialog $template" >&2; return 1; }
  read -r x y w h <<<"$rect"
  # The window's place is read once it is in front: activating it may still move it.
  to_front "$id"
  read -r cx cy _ _ < <(client_geometry "$id")
  if [ "$(control_kind "$template" "$number")" = autocheckbox ]; then
    x=$(px_x "$x"); x=$((x + 6))
  else
    x=$(px_x $((x * 2 + w))); x=$(((x + 1) / 2))
  fi
  y=$(px_y $((y * 2 + h))); y=$(((y + 1) / 2))
  xdotool mousemove $((cx + x)) $((cy + y)) click 1
}
# Clicks control NUMBER of TEMPLATE in window ID until a new window titled TITLE opens, at most
# three times, and prints its id: a window manager starved by a busy machine may still be
# raising the window when the first click comes, and a person would click again.
click_to_open() {
  local id="$1" template="$2" number="$3" title="$4" known opened try
  known="$(windows_named "$title" | tr '\n' ' ')"
  for try in 1 2 3; do
    click "$id" "$template" "$number" >&2 || return 1
    # shellcheck disable=SC2086
    opened="$(find_window "$title" 7 $known)" && { echo "$opened"; return 0; }
  done
  return 1
}
to_front() { xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null || true; }
# Keys typed into window ID, which is brought to the front first.
keys_to() {
  local id="$1"
  shift
  to_front "$id"
  xdotool key --clearmodifiers "$@"
}

# --- a test script's frame -------------------------------------------------------------------
# Each check is counted; a failed one shows every window's frame and the work area. The
# program's folder is $work/folder and its output $work/quorvane.log; quorvane_pid, when set,
# is ended with the desktop.
failures=0 checks=0
check() {
  local what="$1"
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
    local id
    for id in $(windows_named '.'); do echo "  frame $(frame_geometry "$id") of $(xprop -id "$id" WM_NAME)" >&2; done
    echo "  work area $(work_area)" >&2
  fi
}
desktop_test_begin() {
  work="$(mktemp -d)"
  mkdir "$work/folder"
  quorvane_pid=""
  trap desktop_test_finish EXIT
}
desktop_test_finish() {
  [ -z "$quorvane_pid" ] || kill "$quorvane_pid" 2>/dev/null || true
  desktop_stop
  rm -rf "$work"
}
# The summary line; with a failure, the program's output and a failing exit status.
desktop_test_end() {
  echo "$((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ] || { echo "--- program output" >&2; cat "$work/quorvane.log" >&2; exit 1; }
}
