/*
 * Paints a push button that has the focus in two passes, first the bevel as the base style draws
 * an unfocused one, then a dotted ring on top; anything else goes to the base style unchanged.
 */
#include "platform/ui/FocusRingStyle.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace ui {

void DrawFocusRing(QPainter& painter, const QRect& rect, const QPalette& palette) {
  painter.save();
  painter.setPen(QPen(palette.color(QPalette::ButtonText), 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel beyond the rectangle's size, so 20 by 10 is drawn as 19
  // by 9 to stay inside.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (element != CE_PushButtonBevel || !button || !(button->state & State_HasFocus)) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  // The style's own focus look is a highlighted frame, much like the default button's.
  QStyleOptionButton plain(*button);
  plain.state &= ~State_HasFocus;
  QProxyStyle::drawControl(element, &plain, painter, widget);
  DrawFocusRing(*painter, button->rect.adjusted(4, 4, -4, -4), button->palette);
}

}  // namespace ui
