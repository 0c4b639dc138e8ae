#!/usr/bin/env bash
# Where the windows go under real window managers, at every video size of the virtual camera:
# the main window wholly on the work area and not covered by the video window, the video
# window at the top-left and never larger than the screen; and, at 1920x1080 on a smaller
# screen, the area dialog on the screen with a stroke along the picture's edges reaching the
# mask's last column and row. Usage: placement_test.sh QUORVANE_BINARY
set -uo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/desktop-session.sh"
desktop_test_begin

# At a scale of 2 a frame border of one device pixel is half a pixel of the program's, so the
# frame may land a device pixel off.
video_at_top_left() {
  local x y _w _h ax ay
  read -r x y _w _h < <(frame_geometry "$1")
  read -r ax ay _ _ < <(work_area)
  ((x - ax >= 0 && x - ax < scale && y - ay >= 0 && y - ay < scale))
}
both_in_sight() { inside_work_area "$main" && uncovered_by "$main" "$video" && inside_work_area "$video" && video_at_top_left "$video"; }

scale=1
sizes=(160x120 320x240 640x480 1280x720 1920x1080)
# Chooses SIZE in the virtual camera's format dialog by the keyboard.
choose_format() {
  local format moves=(Home) size
  format="$(click_to_open "$main" 102 1003 '^Video Format$')" || { echo "  no format dialog opened" >&2; return 1; }  # VIDEO FORMAT
  for size in "${sizes[@]}"; do [ "$size" = "$1" ] && break; moves+=(Down); done
  keys_to "$format" "${moves[@]}" Return
  eventually 20 gone "$format" || { echo "  the format dialog $(xprop -id "$format" WM_NAME) stayed" >&2; return 1; }
}

# --- one desktop: MANAGER SCREEN SCALE [area] --------------------------------------------------
run_desktop() {
  local manager="$1" screen="$2" with_area="${4:-}"
  scale="$3"
  echo "--- $manager on $screen at scale $scale"
  desktop_start "$screen" "$manager" || { failures=$((failures + 1)); return; }
  rm -rf "$work/folder" && mkdir "$work/folder"
  (cd "$work/folder" && exec env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" QUORVANE_VIRTUAL_CAMERA=scene \
    QUORVANE_AUDIO_SINK=fakesink ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" \
    "$program" >"$work/quorvane.log" 2>&1) &
  quorvane_pid=$!
  main="$(find_window '^Quorvane V1\.1$' 30)" || { cat "$work/quorvane.log" >&2; check "$manager: a main window" false; return; }
  video="$(find_window 'Virtual Camera' 30)" || { check "$manager: a video window" false; return; }
  measure_base_units "$main"
  check "$manager $screen x$scale, 320x240 at start: both windows in sight" eventually 10 both_in_sight
  local size
  for size in 640x480 1280x720 1920x1080 320x240; do
    if choose_format "$size"; then
      check "$manager $screen x$scale, $size: both windows in sight" eventually 10 both_in_sight
    else
      check "$manager $screen x$scale: the format dialog for $size" false
    fi
  done
  [ -z "$with_area" ] || area_dialog_at_full_hd
  kill "$quorvane_pid" 2>/dev/null
  wait "$quorvane_pid" 2>/dev/null
  quorvane_pid=""
  desktop_stop
}

# The mask's cell at COLUMN, ROW of a 1920-pixel-wide mask: 1 or 0.
mask_cell() { od -An -tu1 -j $((4 + $2 * 1920 + $1)) -N1 "$work/folder/MASK.BIN" | tr -d ' '; }
# Whether any cell of the mask's last column (column) or last row (row) is selected.
mask_edge_selected() {
  od -An -tu1 -v -w1920 -j4 "$work/folder/MASK.BIN" |
    awk -v edge="$1" '{ if ($1920 == 1) column = 1 } NR == 1080 { for (i = 1; i <= 1920; i++) if ($i == 1) row = 1 }
      END { exit !(edge == "column" ? column : row) }'
}
# In the strip GEOMETRY of the screen (a row or a column through window ID's client area), the
# offset along AXIS (1: x, 2: y) of the last pixel unlike the dialog's background.
last_unlike_background() {
  local id="$1" strip="$2" axis="$3" cx cy cw ch background
  read -r cx cy cw ch < <(client_geometry "$id")
  background="$(import -window root -crop "1x1+$((cx + 2))+$((cy + ch - 3))" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1)"
  import -window root -crop "$strip" -depth 8 txt:- |
    awk -v background="$background" -v axis="$axis" 'NR > 1 && index($0, background) == 0 { split($1, at, /[,:]/); last = at[axis] } END { print last }'
}

area_dialog_at_full_hd() {
  choose_format 1920x1080 || { check "the format dialog for 1920x1080" false; return; }
  # The main window moves below the video window; a click before it got there would miss.
  eventually 10 both_in_sight || { check "both windows in sight before ADJUST" false; return; }
  local settings area
  settings="$(click_to_open "$main" 102 1042 '^ADJUST MOTION DETECTOR$')" || { check "the settings dialog opens" false; return; }  # ADJUST
  click "$settings" 134 1017  # SELECT RELEVANT AREAS
  area="$(find_window '^SELECT RELEVANT AREAS$' 10)" || { check "the area dialog opens" false; return; }
  check "the area dialog for a 1920x1080 snapshot is wholly on the work area" eventually 5 inside_work_area "$area"
  sleep 1  # its first paint places it and draws the snapshot
  # The picture's edges, as the screen shows them: the last column and row that differ from
  # the dialog's background, left of and below the picture's top-left corner at (5, 50).
  local ax ay aw ah
  read -r ax ay aw ah < <(client_geometry "$area")
  local left=$((ax + 5)) top=$((ay + 50)) right bottom
  right="$(last_unlike_background "$area" "${aw}x1+$ax+$((top + 20))" 1)"
  bottom="$(last_unlike_background "$area" "1x$ah+$((left + 20))+$ay" 2)"
  right=$((ax + right)) bottom=$((ay + bottom))
  local strokes=(mousemove "$right" "$top" mousedown 1)
  local y x
  for ((y = top; y <= bottom; y += 6)); do strokes+=(mousemove "$right" "$y" sleep 0.01); done
  strokes+=(mousemove "$right" "$bottom" sleep 0.01)
  for ((x = right; x >= right - 60; x -= 6)); do strokes+=(mousemove "$x" "$bottom" sleep 0.01); done
  to_front "$area"
  xdotool "${strokes[@]}" mouseup 1
  import -window root "$work/area.png" 2>/dev/null && cp "$work/area.png" "${QUORVANE_SHOTS:-$work}/area-1920-on-$(screen_size | tr ' ' x).png" 2>/dev/null
  click "$area" 130 1032  # OK: saves MASK.BIN
  eventually 5 gone "$area"
  keys_to "$settings" Escape
  eventually 5 gone "$settings"
  check "the mask is the snapshot's size" test "$(stat -c %s "$work/folder/MASK.BIN")" -eq $((4 + 1920 * 1080))
  check "the stroke reached the mask's last column" mask_edge_selected column
  check "the stroke reached the mask's last row" mask_edge_selected row
  check "and its last cell" test "$(mask_cell 1919 1079)" = 1
  check "nothing left of the stroke" test "$(mask_cell 1000 540)" = 0
}

run_desktop openbox 1280x800 1 area
run_desktop icewm 1280x800 1
run_desktop openbox 2560x1600 2

desktop_test_end
