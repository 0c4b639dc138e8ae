/*
 * Turns arrow clicks and the up and down keys into steps of one. Both go through Step, which works
 * out the sign, lets the handler refuse, and then stores the clamped position. The focus ring is
 * painted only while the widget itself has the focus.
 */
#include "platform/ui/UpDownWidget.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/FocusRingStyle.h"

namespace ui {

UpDownWidget::UpDownWidget(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  // Room for the focus ring around the arrows.
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  for (const auto& [arrow, direction] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The arrows take no focus, so the keys reach keyPressEvent of this widget.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setObjectName(direction > 0 ? "up" : "down");
    // The direction is copied under its own name because a lambda cannot capture a structured
    // binding before C++20.
    connect(button, &QToolButton::clicked, this, [this, direction = direction] { Step(direction); });
    layout->addWidget(button);
  }
  setFocusPolicy(Qt::ClickFocus);
}

void UpDownWidget::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
}

void UpDownWidget::SetPosition(int position) {
  // std::clamp needs its lower bound first, and the range may be reversed: with limits 10 and 0,
  // position 12 becomes 10.
  position_ = std::clamp(position, std::min(lower_, upper_), std::max(lower_, upper_));
}

void UpDownWidget::Step(int direction) {
  // With the lower limit above the upper one the arrows work the other way round.
  const int delta = lower_ <= upper_ ? direction : -direction;
  // The handler gets the position before the step and the unclamped delta, so it is asked even at
  // a limit, where the position then stays.
  if (handler_ && !handler_(position_, delta)) return;
  SetPosition(position_ + delta);
}

void UpDownWidget::paintEvent(QPaintEvent*) {
  if (!hasFocus()) return;
  QPainter painter(this);
  DrawFocusRing(painter, rect(), palette());
}

void UpDownWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up) Step(1);
  else if (event->key() == Qt::Key_Down) Step(-1);
  else QWidget::keyPressEvent(event);
}

}  // namespace ui
