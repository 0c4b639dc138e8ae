// The focus ring on push buttons: a dotted line inside the button, which the default button's
// frame does not have.
#include "platform/ui/FocusRingStyle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {

// The button drawn by the style: focused or not, the default button or not.
QImage Drawn(const QStyle& style, bool focused, bool isDefault) {
  QPushButton button("VIDEO FORMAT");
  button.resize(120, 30);
  QStyleOptionButton option;
  option.initFrom(&button);
  option.rect = QRect(0, 0, 120, 30);
  option.text = button.text();
  option.state = QStyle::State_Enabled | QStyle::State_Raised;
  if (focused) option.state |= QStyle::State_HasFocus;
  if (isDefault) option.features |= QStyleOptionButton::DefaultButton;
  QImage image(120, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  style.drawControl(QStyle::CE_PushButtonBevel, &option, &painter, &button);
  return image;
}

// Pixels of the ring's top line (inset 4) in the text's colour.
int RingPixels(const QImage& image, QRgb text) {
  int count = 0;
  for (int x = 10; x < 110; ++x) count += image.pixel(x, 4) == text;
  return count;
}

TEST(FocusRingTest, TheFocusedButtonHasADottedRingTheDefaultButtonHasNot) {
  ui::FocusRingStyle style;
  const QRgb text = QPushButton().palette().color(QPalette::ButtonText).rgb();
  const int focused = RingPixels(Drawn(style, true, false), text);
  // Dotted: a pixel in every two or three, by the pattern Qt draws.
  EXPECT_GE(focused, 25);
  EXPECT_LE(focused, 55);
  EXPECT_EQ(RingPixels(Drawn(style, false, true), text), 0);
  EXPECT_EQ(RingPixels(Drawn(style, false, false), text), 0);
  // The focused default button has both.
  EXPECT_GE(RingPixels(Drawn(style, true, true), text), 25);
}

}  // namespace
