#pragma once
// Where a top-level window's outer frame lies. The frame and its title bar belong to the window
// manager, which tells its extents only once it has framed a window; until then, those of
// another window it framed stand in for them.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

namespace ui {

// The frame's extents around the client area of a top-level window.
QMargins FrameMargins(const QWidget& window);
// The outer frame on the screen, title bar included.
QRect FrameRect(const QWidget& window);
// Puts the frame's top-left corner at `place`. A frame that the screen's available area can
// hold is kept whole on it, so that its title bar can always be reached.
void PlaceFrame(QWidget& window, QPoint place);
// Opens a dialog that belongs to another window centred over that window's frame, kept on
// the screen, when it is next shown. Qt's own centring leaves it a title bar's height high.
void CentreOverOwner(QWidget& dialog);
// The part of the window's screen that windows may cover (without panels).
QRect AvailableArea(const QWidget* window);

}  // namespace ui
