// The video window beside the main window: where both open, what Escape and a close request do
// in it, and SHOW/HIDE VIDEOWINDOW following what the window manager does to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <string>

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

// Wholly on the work area and not covered by the video window, for videos that leave room
// beside, below or nowhere (the screen is smaller than the largest).
class MainWindowPlacementTest : public VideoWindowTest, public ::testing::WithParamInterface<capture::FrameSize> {};

TEST_P(MainWindowPlacementTest, TheMainWindowIsWhollyOnTheScreenAndUncoveredWhereverThereIsRoom) {
  Start(GetParam());
  RECT screen{};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
  const RECT video = Frame(Video());
  const RECT main = Frame(*mainWindow_);
  const int width = main.right - main.left, height = main.bottom - main.top;
  EXPECT_GE(main.left, screen.left);
  EXPECT_GE(main.top, screen.top);
  EXPECT_LE(main.right, screen.right);
  EXPECT_LE(main.bottom, screen.bottom);
  const bool room = video.right + width <= screen.right || video.bottom + height <= screen.bottom;
  const bool apart = main.left >= video.right || main.top >= video.bottom;
  EXPECT_EQ(apart, room);
  // The video window is never larger than the screen: a large video is shown scaled down.
  EXPECT_EQ(video.left, screen.left);
  EXPECT_EQ(video.top, screen.top);
  EXPECT_LE(video.right, screen.right);
  EXPECT_LE(video.bottom, screen.bottom);
}

INSTANTIATE_TEST_SUITE_P(Videos, MainWindowPlacementTest,
                         ::testing::Values(capture::FrameSize{64, 48}, capture::FrameSize{200, 480},
                                           capture::FrameSize{640, 120}, capture::FrameSize{640, 480},
                                           capture::FrameSize{1920, 1080}),
                         [](const ::testing::TestParamInfo<capture::FrameSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST_F(VideoWindowTest, AFormatChangeThatGrowsTheVideoKeepsItAtTheTopLeftAndMovesTheMainWindowOffIt) {
  Start({64, 48});
  const RECT video = Frame(Video());
  devices.Driver(0).caps.fHasDlgVideoFormat = TRUE;
  devices.Driver(0).formatDialogSize = capture::FrameSize{320, 240};
  mainWindow_->SendCommand(1003);
  const RECT grown = Frame(Video());
  EXPECT_GT(grown.right - grown.left, video.right - video.left);
  EXPECT_EQ(grown.left, video.left);
  EXPECT_EQ(grown.top, video.top);
  const RECT main = Frame(*mainWindow_);
  EXPECT_TRUE(main.left >= grown.right || main.top >= grown.bottom);
}

TEST_F(VideoWindowTest, EscapeLeavesTheVideoWindowShownACloseRequestHidesIt) {
  Start({320, 240});
  QWidget* video = Video().widget();
  ASSERT_TRUE(video && video->isVisible());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(video, &escape);
  QApplication::processEvents();
  ASSERT_TRUE(Tick());
  EXPECT_TRUE(video->isVisible());
  ExpectShowAndHide(true);
  video->close();  // as the window manager's close box asks
  QApplication::processEvents();
  ASSERT_TRUE(Tick());
  EXPECT_FALSE(video->isVisible());
  ExpectShowAndHide(false);
  EXPECT_FALSE(videoCapture.GetHostWindow().widget()->windowIcon().isNull());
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
