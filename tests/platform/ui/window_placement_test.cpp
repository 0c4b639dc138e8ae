// Top-level windows placed by their outer frames, kept on the screen, and dialogs opened
// centred over the window they belong to.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/ui/Application.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ModalLoops.h"

namespace {

// Asks for the visible frame separately from GetWindowRect, so the tests can compare the two. If
// the call fails the expectation reports it, and the rectangle keeps its zeros.
RECT Frame(const CWnd& window) {
  RECT frame{};
  EXPECT_EQ(DwmGetWindowAttribute(window.GetSafeHwnd(), DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame), S_OK);
  return frame;
}
RECT WorkArea() {
  RECT area{};
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
  return area;
}
// Integer division drops half a pixel, for example (0 + 5) / 2 = 2. Two centred windows can
// therefore differ by one, which is the tolerance of the tests below.
POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Runs `user` once the next modal window is open, then ends it.
void WhenModalOpen(std::function<void(QWidget&)> user) {
  // Must be armed before the call that opens the window, since that call blocks; the timer then
  // fires in the modal loop.
  QTimer::singleShot(0, [user] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr) << "no modal window open";
    user(*modal);
    // Ends the modal loop, which lets the blocked DoModal or MessageBox return to the test.
    modal->close();
  });
}

class WindowPlacementTest : public ::testing::Test {
 protected:
  // Starts without a pending quit request, so that none is carried over from an earlier test.
  WindowPlacementTest() { ui::ClearQuitRequest(); }
  // The main window is a local of the test body and is already destroyed here, while `application`
  // still exists. The pointer is cleared before the application's own destructor runs.
  ~WindowPlacementTest() override { application.m_pMainWnd = nullptr; }
  CWinApp application;
};

TEST_F(WindowPlacementTest, APlaceIsThatOfTheOuterFrameAndTheClientLiesInside) {
  CDialog host(129);
  ASSERT_TRUE(host.Create(129));
  host.ShowWindow(SW_SHOW);
  // The width and height describe a client area of 320 by 240 plus the caption, while the position
  // is that of the outer frame. The last four checks rely on both.
  host.MoveWindow(30, 40, 320, 240 + GetSystemMetrics(SM_CYCAPTION));
  const RECT frame = Frame(host);
  RECT place{};
  host.GetWindowRect(&place);
  EXPECT_EQ(frame.left, 30);
  EXPECT_EQ(frame.top, 40);
  EXPECT_EQ(place.left, 30);
  EXPECT_EQ(place.top, 40);
  const QPoint client = host.widget()->mapToGlobal(QPoint(0, 0));
  EXPECT_GE(client.x(), frame.left);
  EXPECT_GE(client.y(), frame.top);
  EXPECT_LE(client.x() + 320, frame.right);
  EXPECT_LE(client.y() + 240, frame.bottom);
}

TEST_F(WindowPlacementTest, AFrameTheScreenCanHoldIsKeptWholeOnIt) {
  const RECT area = WorkArea();
  CDialog host(129);
  ASSERT_TRUE(host.Create(129));
  host.ShowWindow(SW_SHOW);
  struct Case {
    const char* name;
    int x, y, width, height;
    int left, top;  // where the frame ends up
  };
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  host.MoveWindow(0, 0, 200, 100 + caption);
  // The frame is measured at the size that the first three cases use, because two of the expected
  // places depend on it.
  const int frameWidth = Frame(host).right - Frame(host).left;
  const int frameHeight = Frame(host).bottom - Frame(host).top;
  // A frame that would leave the work area is moved back just far enough: with a right edge at 800
  // and a frame 200 wide, the left edge ends at 600. One that is too large goes to the top left
  // corner, which keeps its caption in reach.
  const Case cases[] = {
      {"inside", 50, 60, 200, 100 + caption, 50, 60},
      {"above and left", -50, -30, 200, 100 + caption, area.left, area.top},
      {"below and right", 5000, 5000, 200, 100 + caption, area.right - frameWidth, area.bottom - frameHeight},
      {"wider and taller than the screen", 40, 40, 5000, 5000, area.left, area.top},
  };
  for (const Case& c : cases) {
    host.MoveWindow(c.x, c.y, c.width, c.height);
    EXPECT_EQ(Frame(host).left, c.left) << c.name;
    EXPECT_EQ(Frame(host).top, c.top) << c.name;
  }
}

TEST_F(WindowPlacementTest, AWindowOfItsOwnOpensAtItsTemplatePlace) {
  CDialog host(129);
  ASSERT_TRUE(host.Create(129));  // template 129: 0,0
  host.ShowWindow(SW_SHOW);
  EXPECT_EQ(Frame(host).left, WorkArea().left);
  EXPECT_EQ(Frame(host).top, WorkArea().top);
}

TEST_F(WindowPlacementTest, ModalDialogsAndMessageBoxesOpenCentredOverTheWindowInFront) {
  CDialog main(102);
  ASSERT_TRUE(main.Create(102));
  application.m_pMainWnd = &main;
  // SWP_NOSIZE makes the two zeros for the size count for nothing; only the position changes.
  main.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  const POINT mainCentre = Centre(Frame(main));

  CDialog about(100);  // no parent: it belongs to the main window
  CDialog viewer(135);  // opened from inside the About box: it belongs to that
  POINT aboutCentre{}, viewerCentre{};
  // The nested call arms a second timer while the About box is open, and viewer.DoModal() then
  // blocks inside this handler. The viewer closes first, then the About box, and only then does
  // about.DoModal() return, so the captured references stay valid.
  WhenModalOpen([&](QWidget&) {
    aboutCentre = Centre(Frame(about));
    WhenModalOpen([&](QWidget&) { viewerCentre = Centre(Frame(viewer)); });
    viewer.DoModal();
  });
  about.DoModal();
  EXPECT_NEAR(aboutCentre.x, mainCentre.x, 1);
  EXPECT_NEAR(aboutCentre.y, mainCentre.y, 1);
  EXPECT_NEAR(viewerCentre.x, aboutCentre.x, 1);
  EXPECT_NEAR(viewerCentre.y, aboutCentre.y, 1);

  QRect boxFrame;
  // The geometry is copied while the box is open, as the test has no access to it afterwards.
  WhenModalOpen([&](QWidget& box) { boxFrame = box.frameGeometry(); });
  ui::GetDesktop().MessageBox(&main, "Select an area for testing !", "Can't start motion detection !", MB_OK);
  EXPECT_NEAR(boxFrame.center().x(), mainCentre.x, 1);
  EXPECT_NEAR(boxFrame.center().y(), mainCentre.y, 1);
}

TEST_F(WindowPlacementTest, AMessageBoxIsWideEnoughForItsCaption) {
  const char* captions[] = {"Can't start AVI recording !", "Can't start motion detection !", "Problems occured"};
  for (const char* caption : captions) {
    int width = 0, captionWidth = 0;
    WhenModalOpen([&](QWidget& box) {
      QFont title = box.font();
      title.setBold(true);
      // Measured in bold, which is wider than the plain font in most typefaces, so the estimate of
      // the caption's width stays on the large side.
      captionWidth = QFontMetrics(title).horizontalAdvance(caption);
      width = box.width();
    });
    ui::GetDesktop().MessageBox(nullptr, "!", caption, MB_ICONEXCLAMATION | MB_OK);
    // The window manager puts its buttons beside the caption.
    EXPECT_GE(width, captionWidth + 3 * GetSystemMetrics(SM_CYCAPTION)) << caption;
  }
}

}  // namespace
