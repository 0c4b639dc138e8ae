#pragma once
// Dialog units become pixels as the window system does it: a horizontal unit is a quarter of
// the dialog font's average character width, a vertical unit an eighth of its height.

#include <QFont>
#include <QRect>
#include <string>

namespace ui {

struct BaseUnits {
  int x = 0;  // average character width in pixels
  int y = 0;  // character height in pixels
};

// The dialog font; a face the desktop lacks falls back to its sans-serif font of that size.
QFont DialogFont(const std::string& face, int points);
BaseUnits DialogBaseUnits(const QFont& font);
QRect DialogUnitsToPixels(const BaseUnits& units, int x, int y, int width, int height);

}  // namespace ui
