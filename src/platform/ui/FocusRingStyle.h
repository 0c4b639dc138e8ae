#pragma once
// The desktop style with a focus ring on push buttons that no one takes for the default
// button's frame: a dotted line inside the button, as the original window system draws it.

#include <QProxyStyle>

namespace ui {

class FocusRingStyle final : public QProxyStyle {
 public:
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
};

// The dotted ring inside `rect`, in the colour of the control's text.
void DrawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette);

}  // namespace ui
