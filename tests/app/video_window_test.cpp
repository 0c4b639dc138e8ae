// The video window beside the main window: where both open, what Escape and a close request do
// in it, and SHOW/HIDE VIDEOWINDOW following what the window manager does to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "capture/VideoCapture.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;

RECT Frame(CWnd& window) {
  RECT frame{};
  EXPECT_EQ(DwmGetWindowAttribute(window.GetSafeHwnd(), DWMWA_EXTENDED_FRAME_BOUNDS, &frame, sizeof frame), S_OK);
  return frame;
}

class VideoWindowTest : public AppFixture {
 protected:
  CWnd& Video() { return videoCapture.GetHostWindow(); }
  void Start(capture::FrameSize size) {
    devices.Install(0).size = size;
    OpenMainWindow();
    ASSERT_TRUE(Tick());
  }
  void ExpectShowAndHide(bool shown) {
    EXPECT_EQ(Enabled(1006) != 0, !shown);
    EXPECT_EQ(Enabled(1007) != 0, shown);
  }
};

TEST_F(VideoWindowTest, TheMainWindowOpensRightOfTheVideoWindowWhenBothFitTheScreen) {
  RECT screen{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
  Start({64, 48});
  const RECT video = Frame(Video());
  const RECT main = Frame(*mainWindow_);
  ASSERT_LE(main.right - main.left + video.right, screen.right) << "the screen must hold both for this case";
  EXPECT_EQ(video.left, screen.left);
  EXPECT_EQ(video.top, screen.top);
  EXPECT_EQ(main.left, video.right);
  EXPECT_EQ(main.top, video.top);
}

TEST_F(VideoWindowTest, AMainWindowThatDoesNotFitBesideStaysWhereItOpened) {
  devices.Install(0).size = {640, 480};
  OpenMainWindow();
  const RECT before = Frame(*mainWindow_);
  ASSERT_TRUE(Tick());
  const RECT video = Frame(Video());
  RECT screen{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
  ASSERT_GT(before.right - before.left + video.right, screen.right) << "the screen must not hold both for this case";
  const RECT after = Frame(*mainWindow_);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
}

TEST_F(VideoWindowTest, AFormatChangeThatGrowsTheVideoMovesNeitherWindow) {
  Start({64, 48});
  const RECT video = Frame(Video());
  const RECT main = Frame(*mainWindow_);
  devices.Driver(0).caps.fHasDlgVideoFormat = TRUE;
  devices.Driver(0).formatDialogSize = capture::FrameSize{320, 240};
  mainWindow_->SendCommand(1003);
  const RECT grown = Frame(Video());
  EXPECT_GT(grown.right - grown.left, video.right - video.left);
  EXPECT_EQ(grown.left, video.left);
  EXPECT_EQ(grown.top, video.top);
  EXPECT_EQ(Frame(*mainWindow_).left, main.left);
  EXPECT_EQ(Frame(*mainWindow_).top, main.top);
}

TEST_F(VideoWindowTest, EscapeAndACloseRequestLeaveTheVideoWindowShown) {
  Start({320, 240});
  QWidget* video = Video().widget();
  ASSERT_TRUE(video && video->isVisible());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(video, &escape);
  video->close();  // as the window manager's close box asks
  QApplication::processEvents();
  ASSERT_TRUE(Tick());
  EXPECT_TRUE(video->isVisible());
  ExpectShowAndHide(true);
}

TEST_F(VideoWindowTest, ShowAndHideFollowWhatTheWindowManagerDoesToTheVideoWindow) {
  Start({320, 240});
  ExpectShowAndHide(true);
  QWidget* video = Video().widget();

  video->showMinimized();
  ASSERT_TRUE(Tick());
  ExpectShowAndHide(false);
  mainWindow_->SendCommand(1006);  // SHOW VIDEOWINDOW
  EXPECT_FALSE(video->isMinimized());
  EXPECT_TRUE(video->isVisible());
  ASSERT_TRUE(Tick());
  ExpectShowAndHide(true);

  video->hide();
  ASSERT_TRUE(Tick());
  ExpectShowAndHide(false);
  mainWindow_->SendCommand(1006);
  ASSERT_TRUE(Tick());
  EXPECT_TRUE(video->isVisible());
  ExpectShowAndHide(true);

  // Ticks without a change leave the buttons as the handlers set them.
  mainWindow_->SendCommand(1007);  // HIDE VIDEOWINDOW
  ASSERT_TRUE(Tick());
  EXPECT_FALSE(video->isVisible());
  ExpectShowAndHide(false);
}

}  // namespace
