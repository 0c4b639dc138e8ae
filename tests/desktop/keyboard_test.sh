#!/usr/bin/env bash
# A first detection by the keyboard alone, as the guide walks through it: mnemonics, Tab, Space
# and the digits of one setting, under openbox with the virtual camera.
# Usage: keyboard_test.sh QUORVANE_BINARY
set -uo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/desktop-session.sh"

desktop_test_begin

desktop_start 1280x800 || exit 1
(cd "$work/folder" && exec env QT_QPA_PLATFORM=xcb QUORVANE_VIRTUAL_CAMERA=scene QUORVANE_AUDIO_SINK=fakesink \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" "$program" >"$work/quorvane.log" 2>&1) &
quorvane_pid=$!
main="$(find_window '^Quorvane V1\.1$' 30)" || { cat "$work/quorvane.log" >&2; echo "FAILED: no main window" >&2; exit 1; }
find_window 'Virtual Camera' 30 >/dev/null || { echo "FAILED: no video window" >&2; exit 1; }

active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
# Keys to whatever has the keyboard, as a person types them.
type_keys() { xdotool key --clearmodifiers --delay 80 "$@"; }
check "the main window has the keyboard at start" eventually 10 active_is "$main"
# The first tick has set every control up once the mask exists.
eventually 10 test -s "$work/folder/MASK.BIN"

type_keys alt+j  # AD&JUST
settings="$(find_window '^ADJUST MOTION DETECTOR$' 10)" || { check "Alt+J opens the settings dialog" false; exit 1; }
check "Alt+J opens the settings dialog, which has the keyboard" eventually 5 active_is "$settings"
type_keys alt+s  # &SELECT RELEVANT AREAS
if area="$(find_window '^SELECT RELEVANT AREAS$' 10)"; then
  check "Alt+S opens the area dialog" eventually 5 active_is "$area"
  sleep 1  # its first paint
  type_keys space  # the first control, SELECT ALL, has the focus
  type_keys alt+o  # &OK saves the mask
  check "Alt+O ends the area dialog" eventually 5 gone "$area"
  all_selected() { [ "$(od -An -tu1 -v -j4 "$work/folder/MASK.BIN" | tr -s ' \n' '\n' | grep -c '^1$')" -eq $((320 * 240)) ]; }
  check "Space on SELECT ALL and Alt+O saved a mask of every cell" eventually 5 all_selected
else
  check "Alt+S opens the area dialog" false
fi
to_front "$settings"
type_keys alt+b            # OFTEN AS POSSI&BLE
type_keys Tab Tab Tab      # EVERY, its seconds, DETECTION AT's percentage
type_keys ctrl+a 2         # 2 % AREA CHANGE: the object covers about 4 % of the picture
type_keys alt+t            # &TAKE A PICTURE
type_keys alt+k            # O&K
check "Alt+K ends the settings dialog" eventually 5 gone "$settings"

to_front "$main"
type_keys alt+s  # &START
detected() { compgen -G "$work/folder/MOVE_*.BMP" >/dev/null; }
# The virtual camera's object crosses the scene for two seconds every ten.
check "START by Alt+S detects the crossing object and takes a picture" eventually 25 detected
type_keys alt+o  # ST&OP
# ADJUST is held during a run; STOP gives it back.
type_keys alt+j
if settings="$(find_window '^ADJUST MOTION DETECTOR$' 10)"; then
  check "after Alt+O (STOP) ADJUST opens again" true
  type_keys Escape
  eventually 5 gone "$settings"
else
  check "after Alt+O (STOP) ADJUST opens again" false
fi

desktop_test_end
