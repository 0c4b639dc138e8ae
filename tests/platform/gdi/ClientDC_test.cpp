/*
 * Checks drawing straight into a window's client area, outside its paint event. A test shows a
 * small widget, draws through a CClientDC or CPaintDC, mostly in an inner block so that the
 * context is gone, and then grabs the widget to look at the pixels. The drawing has to stay under
 * child controls, survive a resize and leave the window's own painting alone. Contexts with no
 * window behind them refuse pixels but still accept lines.
 */
#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DibFixtures.h"
#include "platform/ui/Window.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kGreen = RGB(0, 255, 0);

class Window : public QWidget {
 public:
  Window() {
    resize(60, 40);
    show();
    // Lets the events from showing the window run now, so that its first paint is not counted
    // against a test.
    QCoreApplication::processEvents();
  }
  int ownPaints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++ownPaints; }
};

// A framework window around a widget.
class WindowObject : public CWnd {
 public:
  explicit WindowObject(QWidget* widget) { Attach(widget); }
};

// grab() renders the child controls too, so the picture shows what covers what.
QImage Shot(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
QRgb Background(const QWidget& window) { return window.palette().color(window.backgroundRole()).rgb(); }
COLORREF ColorrefOf(QRgb rgb) {
  return RGB(static_cast<BYTE>(qRed(rgb)), static_cast<BYTE>(qGreen(rgb)), static_cast<BYTE>(qBlue(rgb)));
}

TEST(ClientDC, DrawingShowsInTheWindowBelowItsControls) {
  Window window;
  QPushButton button(&window);
  button.setGeometry(0, 0, 20, 20);
  button.show();
  {
    CClientDC dc(&window);
    // Declared after the context, so it is destroyed first, while still selected there.
    CPen pen;
    ASSERT_TRUE(pen.CreatePen(PS_SOLID, 1, kRed));
    dc.SelectObject(&pen);
    // The line crosses the whole window at row 5: x = 10 is under the 20-pixel button, x = 30 is
    // in the open.
    dc.MoveTo(0, 5);
    dc.LineTo(60, 5);
  }
  const QImage shot = Shot(window);
  EXPECT_EQ(shot.pixel(30, 5), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(30, 6), Background(window));
  EXPECT_NE(shot.pixel(10, 5), qRgb(255, 0, 0));
  // The mouse still reaches the window and its controls.
  EXPECT_EQ(window.childAt(30, 5), nullptr);
  EXPECT_EQ(window.childAt(10, 5), &button);
}

TEST(ClientDC, BlockCopyFromMemoryShowsOneToOne) {
  CBitmap bitmap;
  // A pixel is blue, green, red and an unused byte. The height of -2 puts the top row first: red
  // and green, then blue and the mixed colour.
  const Bytes bits = {0x00, 0x00, 0xFF, 0, 0x00, 0xFF, 0x00, 0, 0xFF, 0x00, 0x00, 0, 0x10, 0x20, 0x30, 0};
  ASSERT_TRUE(bitmap.CreateDIBitmap(Info(2, -2, 32), bits));
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
  memory.SelectObject(&bitmap);
  Window window;
  {
    CClientDC dc(&window);
    EXPECT_TRUE(dc.BitBlt(10, 20, 2, 2, &memory, 0, 0, SRCCOPY));
  }
  const QImage shot = Shot(window);
  EXPECT_EQ(shot.pixel(10, 20), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(11, 20), qRgb(0, 255, 0));
  EXPECT_EQ(shot.pixel(10, 21), qRgb(0, 0, 255));
  EXPECT_EQ(shot.pixel(11, 21), qRgb(0x30, 0x20, 0x10));
  // The neighbours to the left, right and below are untouched, so the 2 x 2 block was not
  // stretched.
  EXPECT_EQ(shot.pixel(9, 20), Background(window));
  EXPECT_EQ(shot.pixel(12, 21), Background(window));
  EXPECT_EQ(shot.pixel(10, 22), Background(window));
}

TEST(ClientDC, DrawingRepaintsNotTheWindowButOnlyWhatWasDrawn) {
  Window window;
  { CClientDC(&window).SetPixel(1, 1, kRed); }
  QCoreApplication::processEvents();
  // Whatever the first drawing set off has been handled by now, so the count covers the second
  // drawing alone.
  window.ownPaints = 0;
  {
    CClientDC dc(&window);
    EXPECT_EQ(dc.SetPixel(2, 2, kGreen), kGreen);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(window.ownPaints, 0);
  EXPECT_EQ(Shot(window).pixel(2, 2), qRgb(0, 255, 0));
}

TEST(ClientDC, PaintContextErasesTheBackgroundFirst) {
  Window window;
  { CClientDC(&window).SetPixel(3, 3, kRed); }
  ASSERT_EQ(Shot(window).pixel(3, 3), qRgb(255, 0, 0));
  {
    CPaintDC dc(&window);
    // The red pixel is gone as soon as the context exists, before anything is drawn with it.
    EXPECT_EQ(dc.GetPixel(3, 3), ColorrefOf(Background(window)));
    dc.SetPixel(4, 4, kGreen);
  }
  const QImage shot = Shot(window);
  EXPECT_EQ(shot.pixel(3, 3), Background(window));
  EXPECT_EQ(shot.pixel(4, 4), qRgb(0, 255, 0));
}

TEST(ClientDC, FollowsTheWindowSizeAndKeepsTheDrawing) {
  Window window;
  { CClientDC(&window).SetPixel(5, 5, kRed); }
  window.resize(100, 70);
  {
    CClientDC dc(&window);
    EXPECT_EQ(dc.SetPixel(95, 65, kGreen), kGreen);
    // At width 100 the last column is 99. Column 95 was outside the old width of 60, so the
    // drawing area must have grown.
    EXPECT_EQ(dc.SetPixel(100, 65, kGreen), CLR_INVALID);
  }
  const QImage shot = Shot(window);
  EXPECT_EQ(shot.pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(95, 65), qRgb(0, 255, 0));
  // The area gained by the resize shows plain background until something is drawn there.
  EXPECT_EQ(shot.pixel(80, 50), Background(window));
}

TEST(ClientDC, ThroughTheFrameworkWindow) {
  Window window;
  WindowObject object(&window);
  { CClientDC(&object).SetPixel(7, 8, kRed); }
  EXPECT_EQ(Shot(window).pixel(7, 8), qRgb(255, 0, 0));
  CWnd unbound;
  // A CWnd that is attached to no widget: setting a pixel reports failure, while a line reports
  // success and draws nothing.
  CClientDC none(&unbound);
  EXPECT_EQ(none.SetPixel(0, 0, kRed), CLR_INVALID);
  EXPECT_TRUE(none.LineTo(3, 3));
}

TEST(ClientDC, OutlivingItsWindowIsHarmless) {
  auto* window = new Window;
  // Not in an inner block on purpose: the context lives on after the window, and its destructor
  // runs at the end of the test with the window gone.
  CClientDC dc(window);
  CPen pen;
  ASSERT_TRUE(pen.CreatePen(PS_SOLID, 8, kRed));
  dc.SelectObject(&pen);
  dc.MoveTo(5, 5);
  // A line of no length with a wide pen draws a dot, so there is real drawing before the window
  // goes.
  EXPECT_TRUE(dc.LineTo(5, 5));
  delete window;
  EXPECT_EQ(dc.SetPixel(1, 1, kRed), CLR_INVALID);
  EXPECT_TRUE(dc.LineTo(9, 9));
}

}  // namespace
