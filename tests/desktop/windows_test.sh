#!/usr/bin/env bash
# The real program under a window manager (Xvfb with openbox): where its windows open, their
# frames and decorations, and what Escape, the close box and the window manager's own
# minimising do. Usage: windows_test.sh QUORVANE_BINARY
set -uo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/desktop-session.sh"
# Settles: a fixed wait only before checking that nothing more happens.
quiet_moment() { sleep 1; }

desktop_test_begin

desktop_start 1280x800 || exit 1
read -r screen_width screen_height < <(screen_size)
# In a sanitized build: libxkbcommon-x11 gives strndup a keymap name without a terminator,
# which strict string checks report although strndup stops at its bound.
(cd "$work/folder" && exec env QT_QPA_PLATFORM=xcb QUORVANE_VIRTUAL_CAMERA=scene QUORVANE_AUDIO_SINK=fakesink \
  QUORVANE_AUDIO_SOURCE="audiotestsrc is-live=true" ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" \
  "$program" >"$work/quorvane.log" 2>&1) &
quorvane_pid=$!

main="$(find_window '^Quorvane V1\.1$' 30)" || { cat "$work/quorvane.log" >&2; echo "FAILED: no main window" >&2; exit 1; }
video="$(find_window 'Virtual Camera' 30)" || { cat "$work/quorvane.log" >&2; echo "FAILED: no video window" >&2; exit 1; }
measure_base_units "$main"

# --- geometry helpers ------------------------------------------------------------------------
frame_at() { [ "$(frame_geometry "$1" | cut -d' ' -f1,2)" = "$2 $3" ]; }
# The whole title bar (the frame's top edge) on the screen, for a frame the screen can hold.
title_bar_on_screen() {
  local x y w h
  read -r x y w h < <(frame_geometry "$1")
  ((y >= 0 && y < screen_height && (w > screen_width || (x >= 0 && x + w <= screen_width))))
}
# The frame's centre within a few pixels of the main window's.
centred_over_main() {
  local x y w h mx my mw mh
  read -r x y w h < <(frame_geometry "$1")
  read -r mx my mw mh < <(frame_geometry "$main")
  local dx=$((x + w / 2 - mx - mw / 2)) dy=$((y + h / 2 - my - mh / 2))
  ((dx * dx <= 16 * 16 && (dy * dy <= 16 * 16 || y == 0))) ||
    { echo "  off the main window's centre by $dx,$dy" >&2; return 1; }
}
# Decorations as the template has them: _MOTIF_WM_HINTS offer minimising only with WANT=1 and
# maximising never; a fixed size, so that neither the user nor the window manager resizes it.
decorations_follow_template() {
  local id="$1" want_minimise="$2" flags functions decorations minimum maximum actions
  read -r flags functions decorations < <(xprop -id "$id" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3}')
  [ -n "$flags" ] || return 1
  if ((flags & 1)) && ! ((functions & 1)); then
    ((((functions & 8) != 0) == want_minimise)) || return 1
    ((!(functions & 16))) || return 1
  fi
  if ((flags & 2)) && ! ((decorations & 1)); then
    ((!(decorations & 64))) || return 1
    ((want_minimise || !(decorations & 32))) || return 1
  fi
  minimum="$(xprop -id "$id" WM_NORMAL_HINTS | sed -n 's/.*minimum size: //p')"
  maximum="$(xprop -id "$id" WM_NORMAL_HINTS | sed -n 's/.*maximum size: //p')"
  [ -n "$minimum" ] && [ "$minimum" = "$maximum" ] || return 1
  actions="$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)"
  ! grep -Eq '_NET_WM_ACTION_(RESIZE|MAXIMIZE)' <<<"$actions"
}
all_title_bars_on_screen() {
  local id
  for id in $(windows_named '.'); do title_bar_on_screen "$id" || { echo "  off the screen: $id" >&2; return 1; }; done
}

# --- at start ----------------------------------------------------------------------------------
check "the main window opens beside the video window, not over it" eventually 10 frames_apart "$main" "$video"
check "the video window's frame sits at the screen's top-left" frame_at "$video" 0 0
read -r video_x video_y video_width _ < <(frame_geometry "$video")
check "the main window's frame is right of the video window's, at the top" frame_at "$main" $((video_x + video_width)) 0
check "every title bar is on the screen" all_title_bars_on_screen
check "the main window has the keyboard at start" eventually 5 sh -c "[ \"\$(xdotool getactivewindow)\" = $main ]"
check "the main window can be minimised, not maximised or resized" decorations_follow_template "$main" 1
check "the video window can be neither minimised nor maximised nor resized" decorations_follow_template "$video" 0

# --- Escape, the close box and the window manager in the video window -------------------------
keys_to "$video" Escape
quiet_moment
check "Escape leaves the video window shown" viewable "$video"
keys_to "$video" alt+F4  # openbox's Close: WM_DELETE_WINDOW, as its close box sends it
check "a close request hides the video window as HIDE VIDEOWINDOW does" eventually 5 gone "$video"
check "a close request leaves the program running" kill -0 "$quorvane_pid"
# SHOW VIDEOWINDOW is usable from the next tick on.
show_video_window() { click "$main" 102 1006 && eventually 1 viewable "$video"; }
check "SHOW VIDEOWINDOW brings the closed video window back" eventually 5 show_video_window
check "where it was" eventually 5 frame_at "$video" 0 0

xdotool windowminimize "$video"
check "the window manager minimises the video window" eventually 5 gone "$video"
check "SHOW VIDEOWINDOW brings the minimised video window back" eventually 5 show_video_window
check "where it was" eventually 5 frame_at "$video" 0 0  # after openbox's animation
click "$main" 102 1007  # HIDE VIDEOWINDOW
check "HIDE VIDEOWINDOW hides it" eventually 5 gone "$video"
click "$main" 102 1006
check "SHOW VIDEOWINDOW shows it again" eventually 5 viewable "$video"
check "at its place" eventually 5 frame_at "$video" 0 0

# --- dialogs -------------------------------------------------------------------------------------
click "$main" 102 1063  # ABOUT
if about="$(find_window '^Quorvane V1\.1$' 10 "$main")"; then
  check "the About box opens centred over the main window" eventually 5 centred_over_main "$about"
  check "the About box has neither minimise nor maximise" decorations_follow_template "$about" 0
  keys_to "$about" alt+F4
  check "a close request ends the About box as Escape does" eventually 5 gone "$about"
else
  check "the About box opens" false
fi

click "$main" 102 1042  # ADJUST
if settings="$(find_window '^ADJUST MOTION DETECTOR$' 10)"; then
  check "the settings dialog opens centred over the main window" eventually 5 centred_over_main "$settings"
  check "its title bar is on the screen" title_bar_on_screen "$settings"
  click "$settings" 134 1017  # SELECT RELEVANT AREAS
  if area="$(find_window '^SELECT RELEVANT AREAS$' 10)"; then
    check "the area dialog's frame moves to the screen's top-left, title bar included" eventually 5 frame_at "$area" 0 0
    keys_to "$area" Escape
    check "Escape ends the area dialog" eventually 5 gone "$area"
  else
    check "the area dialog opens" false
  fi
  keys_to "$settings" alt+F4
  check "a close request ends the settings dialog as Escape does" eventually 5 gone "$settings"
else
  check "the settings dialog opens" false
fi

click "$main" 102 1014  # TAKE A PICTURE
eventually 10 test -s "$work/folder/TEST.BMP"
click "$main" 102 1056  # VIEW PICTURE
if viewer="$(find_window '^PICTURE VIEWER$' 10)"; then
  check "the picture viewer, fitted to the picture, is whole on the screen" eventually 5 title_bar_on_screen "$viewer"
  keys_to "$viewer" Escape
  check "Escape ends the picture viewer" eventually 5 gone "$viewer"
else
  check "the picture viewer opens" false
fi

click "$main" 102 1040  # START without an area: a message box
if box="$(find_window "^Can't start motion detection !$" 10)"; then
  check "a message box opens centred over the main window" eventually 5 centred_over_main "$box"
  keys_to "$box" Return
  check "Return ends the message box" eventually 5 gone "$box"
else
  check "START without an area opens a message box" false
fi

known="$(windows_named '.' | tr '\n' ' ')"
click "$main" 102 1013  # SELECT FILENAME of the AVI file
# shellcheck disable=SC2086
if chooser="$(find_window '.' 10 $known)"; then
  check "the file dialog opens centred over the main window" eventually 5 centred_over_main "$chooser"
  check "its title bar is on the screen" title_bar_on_screen "$chooser"
  keys_to "$chooser" Escape
  check "Escape ends the file dialog" eventually 5 gone "$chooser"
else
  check "SELECT FILENAME opens a file dialog" false
fi

# --- a bigger video keeps the video window at the top-left and the main window in sight ------------
# Found by its title: any window of the program that appears meanwhile is not the dialog.
if format="$(click_to_open "$main" 102 1003 '^Video Format$')"; then  # VIDEO FORMAT
  check "the format dialog opens centred over the main window" eventually 5 centred_over_main "$format"
  keys_to "$format" Down Return  # 640x480, the size after the default 320x240
  check "the video window grows to 640x480" eventually 10 sh -c "xwininfo -id $video | grep -q 'Width: 640'"
  check "the video window stays at the top-left" frame_at "$video" 0 0
  # 640 + the main window's width do not fit the screen's 1280, nor 480 + its height its 800.
  check "the main window is wholly on the screen" eventually 5 inside_work_area "$main"
  check "and not covered by it" uncovered_by "$main" "$video"
  check "every title bar is on the screen" all_title_bars_on_screen
else
  check "VIDEO FORMAT opens the driver's format dialog" false
fi

# --- a second start brings the minimised first copy back ------------------------------------------
xdotool windowminimize "$main"
check "the window manager minimises the main window" eventually 5 gone "$main"
(cd "$work/folder" && exec env QT_QPA_PLATFORM=xcb QUORVANE_VIRTUAL_CAMERA=scene QUORVANE_AUDIO_SINK=fakesink \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" "$program" >"$work/second.log" 2>&1)
second_status=$?
check "the second copy ends with exit status 0 (it gave $second_status)" test "$second_status" -eq 0
check "and the first copy's main window is shown again" eventually 5 viewable "$main"
active_window() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
check "and active" eventually 5 active_window "$main"
check "the second copy showed no window of its own" test "$(windows_named '^Quorvane V1\.1$' | wc -l)" -eq 1

# --- the main window's close box ends the program ---------------------------------------------------
keys_to "$main" alt+F4
check "the main window's close box ends the program" eventually 20 sh -c "! kill -0 $quorvane_pid 2>/dev/null"
wait "$quorvane_pid" 2>/dev/null
status=$?
quorvane_pid=""
check "the program ended without an error (exit status $status)" test "$status" -eq 0
check "the settings were written at the end" test -s "$work/folder/QRVN.INI"

desktop_test_end
