#pragma once
// The client area of a window as its drawing contexts see it.
//
// A window may be drawn on at any time, not only while Qt paints it, so drawing goes into an
// off-screen image the size of the window. A child widget at the bottom of the window's
// stacking order shows that image: the window's controls stay above it, and mouse events pass
// through it to the window. The surface is made by the first drawing context on the window
// and lives as long as the window.

#include <QImage>
#include <QWidget>

namespace gdi {

class ClientSurface final : public QWidget {
  Q_OBJECT

 public:
  // The surface of `window`, made at the first call.
  static ClientSurface& Of(QWidget& window);

  // The drawing: as large as the window now is. What lies beyond a former size is erased.
  QImage& Image();
  // Fills the whole surface with the window's background colour, as a window's paint
  // processing erases its background.
  void Erase();
  // Asks Qt to show `area` of the image again.
  void Refresh(const QRect& area) { update(area); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit ClientSurface(QWidget& window);
  QColor Background() const;
  void FollowWindowSize();

  QWidget& window_;
  QImage image_;
};

}  // namespace gdi
