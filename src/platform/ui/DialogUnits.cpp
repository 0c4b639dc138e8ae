/*
 * Measures a dialog font and scales template coordinates by it, so a dialog grows with its font.
 */
#include "platform/ui/DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>

namespace ui {
namespace {
// Rounds to the nearest integer, halves away from zero: 7 * 6 / 4 is 10.5 and gives 11, and -7
// gives -11. The product is 64 bits wide so that it cannot overflow.
int MulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}
}  // namespace

QFont DialogFont(const std::string& face, int points) {
  QFont font(QString::fromStdString(face), points);
  QStringList families;
  families << QString::fromStdString(face) << QStringLiteral("Sans Serif") << QStringLiteral("DejaVu Sans");
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

BaseUnits DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average width over the 52 letters, rounded, as the window system measures it.
  const int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Dividing by 26 gives twice the average, which is then halved with rounding: 338 pixels give
  // 13, then 7.
  return BaseUnits{(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const BaseUnits& units, int x, int y, int width, int height) {
  return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(width, units.x, 4), MulDiv(height, units.y, 8));
}

}  // namespace ui
