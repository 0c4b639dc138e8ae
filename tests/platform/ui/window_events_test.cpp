// A dialog's paint and mouse handlers, reached through Qt's events on its widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "platform/ui/Dialog.h"

namespace {

// One mouse handler call as EventProbe saw it, kept so that a whole sequence can be compared at
// once.
struct MouseCall {
  char kind;  // 'D'own, 'U'p, 'M'ove
  UINT flags;
  int x, y;
  bool operator==(const MouseCall&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it to print a call in a failure
// message, in place of raw bytes.
void PrintTo(const MouseCall& call, std::ostream* out) {
  *out << call.kind << " flags " << call.flags << " at " << call.x << "," << call.y;
}

class EventProbe : public CDialog {
 public:
  EventProbe() : CDialog(129) {}

  void OnPaint() override {
    ++paints;
    // Once false it stays false, so a single paint of a hidden window is still visible at the end
    // of a test.
    paintedWhileVisible = paintedWhileVisible && widget()->isVisible();
  }
  void OnLButtonDown(UINT flags, POINT point) override { calls.push_back({'D', flags, point.x, point.y}); }
  void OnLButtonUp(UINT flags, POINT point) override { calls.push_back({'U', flags, point.x, point.y}); }
  void OnMouseMove(UINT flags, POINT point) override { calls.push_back({'M', flags, point.x, point.y}); }

  int paints = 0;
  bool paintedWhileVisible = true;
  std::vector<MouseCall> calls;
};

// Lets every posted event run; a window that repaints itself for ever would keep it busy.
void Settle() {
  // Later rounds run the events that handlers posted in earlier ones. The fixed number of rounds
  // means that a window which keeps asking for paints fails on its count and does not hang the
  // test.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

class WindowEventsTest : public ::testing::Test {
 protected:
  // The caption height is added because MoveWindow takes the outer size, which leaves a client
  // area of 200 by 150. Mouse calls caused by showing the window are dropped, but the paint count
  // is kept: the first test expects the one paint made here.
  WindowEventsTest() {
    dialog.Create(129);
    dialog.MoveWindow(0, 0, 200, 150 + GetSystemMetrics(SM_CYCAPTION));
    dialog.ShowWindow(SW_SHOW);
    Settle();
    dialog.calls.clear();
  }

  // `at` is in the window's client coordinates. The event is handled before this returns, so no
  // Settle is needed before looking at `calls`.
  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = dialog.widget();
    QMouseEvent event(type, at, window->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(window, &event);
  }

  EventProbe dialog;
};

TEST_F(WindowEventsTest, AShownWindowIsPaintedAndThenLeftAlone) {
  EXPECT_EQ(dialog.paints, 1);
  Settle();
  EXPECT_EQ(dialog.paints, 1);
}

TEST_F(WindowEventsTest, InvalidationsBeforeThePaintRunAreOnePaint) {
  const int before = dialog.paints;
  dialog.Invalidate();
  dialog.Invalidate();
  dialog.Invalidate();
  EXPECT_EQ(dialog.paints, before);  // posted, not called from inside Invalidate
  Settle();
  EXPECT_EQ(dialog.paints, before + 1);
}

TEST_F(WindowEventsTest, ResizingPaints) {
  const int before = dialog.paints;
  // The last argument asks for no repaint, yet the new size must still lead to one. How many
  // paints that takes is left open, hence the comparison with "greater than".
  dialog.MoveWindow(0, 0, 260, 190, FALSE);
  Settle();
  EXPECT_GT(dialog.paints, before);
}

TEST_F(WindowEventsTest, HiddenAndDestroyedWindowsAreNotPainted) {
  dialog.ShowWindow(SW_HIDE);
  const int before = dialog.paints;
  dialog.Invalidate();
  Settle();
  EXPECT_EQ(dialog.paints, before);

  dialog.ShowWindow(SW_SHOW);
  Settle();
  // Showing the window again may paint it, so the count is taken afresh before the second part.
  const int shown = dialog.paints;
  dialog.Invalidate();
  // The paint asked for just above is still pending when the window goes, and it must not reach
  // OnPaint afterwards.
  dialog.DestroyWindow();
  Settle();
  EXPECT_EQ(dialog.paints, shown);
  EXPECT_TRUE(dialog.paintedWhileVisible);
}

TEST_F(WindowEventsTest, LeftButtonAndMovesArriveInClientCoordinatesWithTheirFlags) {
  Send(QEvent::MouseMove, {5, 6}, Qt::NoButton, Qt::NoButton);
  Send(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
  Send(QEvent::MouseMove, {11, 21}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  // `buttons` is the state after the release, so the left button is no longer in it and only
  // MK_CONTROL is expected.
  Send(QEvent::MouseButtonRelease, {12, 22}, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  // A quick second click is one more press.
  Send(QEvent::MouseButtonDblClick, {13, 23}, Qt::LeftButton, Qt::LeftButton);
  // Other buttons only show in the flags.
  Send(QEvent::MouseButtonPress, {14, 24}, Qt::RightButton, Qt::RightButton);
  Send(QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::RightButton | Qt::MiddleButton);
  Send(QEvent::MouseButtonRelease, {16, 26}, Qt::RightButton, Qt::NoButton);
  // Eight events give six calls: the press and the release of the right button at 14,24 and 16,26
  // reach no handler.
  EXPECT_EQ(dialog.calls, (std::vector<MouseCall>{{'M', 0, 5, 6},
                                                  {'D', MK_LBUTTON, 10, 20},
                                                  {'M', MK_LBUTTON | MK_SHIFT, 11, 21},
                                                  {'U', MK_CONTROL, 12, 22},
                                                  {'D', MK_LBUTTON, 13, 23},
                                                  {'M', MK_RBUTTON | MK_MBUTTON, 15, 25}}));
}

TEST_F(WindowEventsTest, WithoutCaptureNothingOutsideTheClientAreaIsSeen) {
  // The last pixel inside a client area of 200 by 150. The next three positions each lie just
  // outside one edge: x = 200, x = -1 and y = 150.
  Send(QEvent::MouseButtonPress, {199, 149}, Qt::LeftButton, Qt::LeftButton);
  // Qt keeps sending to the widget the button went down on; the window does not see these.
  Send(QEvent::MouseMove, {200, 100}, Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseMove, {-1, 100}, Qt::NoButton, Qt::LeftButton);
  Send(QEvent::MouseButtonRelease, {100, 150}, Qt::LeftButton, Qt::NoButton);
  Send(QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::NoButton);
  // The release outside is lost as well, so a press can arrive without its release. 0,0 is the
  // first pixel inside and is seen.
  EXPECT_EQ(dialog.calls, (std::vector<MouseCall>{{'D', MK_LBUTTON, 199, 149}, {'M', 0, 0, 0}}));
}

TEST(ScreenToClient, TurnsAControlsScreenRectangleIntoItsPlaceInTheDialog) {
  CDialog dialog(102);
  ASSERT_TRUE(dialog.Create(102));
  // Away from the origin, so that screen and client coordinates really differ.
  dialog.MoveWindow(30, 40, 600, 400);
  CWnd* button = dialog.GetDlgItem(1000);
  ASSERT_NE(button, nullptr);
  RECT place;
  button->GetWindowRect(&place);
  dialog.ScreenToClient(&place);
  const QRect geometry = button->widget()->geometry();
  EXPECT_EQ(place.left, geometry.left());
  EXPECT_EQ(place.top, geometry.top());
  // RECT's right and bottom lie one past the last pixel. QRect::right() would be one less, so the
  // edge is computed from the width.
  EXPECT_EQ(place.right, geometry.left() + geometry.width());
  EXPECT_EQ(place.bottom, geometry.top() + geometry.height());
}

}  // namespace
