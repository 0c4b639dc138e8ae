#pragma once
// Where the main window goes so that it is wholly on the screen and not covered by the video
// window, which keeps the top-left.

#include "platform/WindowsTypes.h"

// The top-left corner for the main window's frame of `width` x `height`, given the video
// window's frame and the screen's work area (rectangles with exclusive right and bottom):
// beside the video window when both fit side by side, else below it when that fits, else at
// the work area's right or bottom edge, whichever covers less of the video window.
POINT MainWindowPlace(const RECT& video, int width, int height, const RECT& workArea);
