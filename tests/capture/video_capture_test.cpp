// The capture wrapper against the recording fake driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture/VideoCapture.h"
#include "platform/ui/Window.h"
#include "fixtures/SmallDisk.h"
#include "support/AppFixture.h"

namespace {

using testing_support::AppFixture;
using testing_support::CaptureMessage;

// Drives the global capture service against the fake driver and checks both what the service
// reports and which messages reached the driver. A typical test installs drivers in devices, calls
// StartUp, which enumerates, connects, refreshes and configures, and then reads the message log.
// Drivers have to be installed before StartUp, because the enumeration is what finds them. StartUp
// itself fills the log, so tests that look at one later call clear it first or take just the
// latest message of a kind.
class VideoCaptureTest : public AppFixture {};

// Drivers 0 and 2 leave a gap on purpose: names are packed in the order found, so driver 2 lands
// in entry 1 and only its driverNumber keeps the real number.
TEST_F(VideoCaptureTest, EnumerationCountsTheDriversAndConnectsTheLowest) {
  devices.Install(0).name = "Camera Zero";
  devices.Install(2).name = "Camera Two";
  ASSERT_TRUE(videoCapture.StartUp());

  EXPECT_EQ(videoCapture.GetSelectedDriver(), 0);
  EXPECT_STREQ(videoCapture.GetDriverEntry(0).name, "Camera Zero");
  EXPECT_STREQ(videoCapture.GetDriverEntry(1).name, "Camera Two");
  EXPECT_EQ(videoCapture.GetDriverEntry(1).driverNumber, 2);
  EXPECT_EQ(videoCapture.GetDriverEntry(0).description, "Camera Zero Version 1.0");
  EXPECT_EQ(videoCapture.GetHostWindow().GetWindowText(), "Camera Zero Version 1.0");
  // Every number was tried by the enumeration, then driver 0 again by the connection.
  std::vector<WPARAM> connects;
  for (const CaptureMessage& m : devices.MessagesOf(WM_CAP_DRIVER_CONNECT)) connects.push_back(m.wParam);
  EXPECT_EQ(connects, (std::vector<WPARAM>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
}

// Builds the windows by hand instead of calling StartUp, so that the state between the enumeration
// and the final connection can be seen. The host window comes first because the capture window is
// created on it.
TEST_F(VideoCaptureTest, TheLastDriverThatAnsweredStaysConnected) {
  devices.Install(0);
  devices.Install(2);
  ASSERT_TRUE(videoCapture.GetHostWindow().Create(CVideoHostDialog::IDD));
  ASSERT_TRUE(videoCapture.CreateCaptureWindow(&videoCapture.GetHostWindow()));
  EXPECT_EQ(videoCapture.EnumerateDrivers(), 2);
  // Driver 2 replaced driver 0; the numbers that did not answer left driver 2 alone.
  EXPECT_EQ(devices.Driver(0).disconnects, 1);
  EXPECT_EQ(devices.Driver(2).connects, 1);
  EXPECT_EQ(devices.Driver(2).disconnects, 0);
  ASSERT_TRUE(videoCapture.ConnectFirstDriver());
  EXPECT_EQ(devices.Driver(2).disconnects, 1);
  // Driver 0 was connected once by the enumeration and once more by ConnectFirstDriver.
  EXPECT_EQ(devices.Driver(0).connects, 2);
}

// The two fields of an entry are indexed differently. The name goes by order of discovery, the
// description by driver number, so a lone driver 3 has its name in entry 0 and its description in
// entry 3.
TEST_F(VideoCaptureTest, OnlyDriverThreeIsDescribedInEntryThree) {
  devices.Install(3).name = "Camera Three";
  ASSERT_TRUE(videoCapture.StartUp());

  EXPECT_EQ(videoCapture.GetSelectedDriver(), 3);
  EXPECT_STREQ(videoCapture.GetDriverEntry(0).name, "Camera Three");  // filled by the enumeration
  EXPECT_EQ(videoCapture.GetDriverEntry(0).driverNumber, 3);
  EXPECT_EQ(videoCapture.GetDriverEntry(3).description, "Camera Three Version 1.0");
  EXPECT_EQ(videoCapture.GetHostWindow().GetWindowText(), "Camera Three Version 1.0");
}

// A failed start still leaves the capture window in place, and the host title stays empty because
// no driver supplied a description.
TEST_F(VideoCaptureTest, StartUpFailsWithoutDrivers) {
  EXPECT_FALSE(videoCapture.StartUp());
  EXPECT_TRUE(IsWindow(videoCapture.GetCaptureWindow()));
  EXPECT_EQ(videoCapture.GetHostWindow().GetWindowText(), "");
}

TEST_F(VideoCaptureTest, StartUpSendsItsSequence) {
  devices.Install(0);
  ASSERT_TRUE(videoCapture.StartUp());
  std::vector<UINT> numbers = devices.MessageNumbers();
  // After the eleven connects: refresh, preview rate 20 fps, preview on, sequence set-up.
  numbers.erase(numbers.begin(), numbers.begin() + 11 + 2 * 1);
  EXPECT_EQ(numbers, (std::vector<UINT>{WM_CAP_DRIVER_GET_NAME, WM_CAP_DRIVER_GET_VERSION, WM_CAP_DRIVER_GET_CAPS,
                                        WM_CAP_GET_STATUS, WM_CAP_SET_PREVIEWRATE, WM_CAP_SET_PREVIEW,
                                        WM_CAP_GET_SEQUENCE_SETUP, WM_CAP_SET_SEQUENCE_SETUP}));
  // 20 frames per second are sent as the interval between frames, 1000 / 20 = 50 ms.
  EXPECT_EQ(devices.MessagesOf(WM_CAP_SET_PREVIEWRATE).back().wParam, 50u);
  const CAPTUREPARMS& parameters = videoCapture.GetSequenceParameters();
  EXPECT_TRUE(parameters.fYield);
  EXPECT_FALSE(parameters.fAbortLeftMouse);
  EXPECT_FALSE(parameters.fAbortRightMouse);
  // The abort key keeps the value of a fresh CAPTUREPARMS, while both mouse buttons are switched
  // off as ways to abort.
  EXPECT_EQ(parameters.vKeyAbort, CAPTUREPARMS{}.vKeyAbort);
}

// The refresh asks for name, version, capabilities and status in that order. When the version
// fails, the later two are not taken over, so the capability set here stays unseen and the width
// stays 0, yet StartUp succeeds.
TEST_F(VideoCaptureTest, RefreshStopsAtTheFirstRequestThatFails) {
  devices.Install(0).answersVersion = false;
  devices.Driver(0).caps.fHasDlgVideoSource = TRUE;
  ASSERT_TRUE(videoCapture.StartUp());
  EXPECT_EQ(videoCapture.GetDriverEntry(0).description, "");
  EXPECT_FALSE(videoCapture.GetDriverCaps().fHasDlgVideoSource);
  EXPECT_EQ(videoCapture.GetVideoWidth(), 0);
}

TEST_F(VideoCaptureTest, FrameRatesGiveTheirPreviewRates) {
  devices.Install(0);
  ASSERT_TRUE(videoCapture.StartUp());
  // The interval is 1000 divided by the rate with the fraction cut off: 1000 / 7 gives 142 and
  // 1000 / 60 gives 16.
  const std::pair<std::int16_t, WPARAM> table[] = {{1, 1000}, {7, 142}, {20, 50}, {60, 16}};
  for (const auto& [framesPerSecond, milliseconds] : table) {
    videoCapture.SetFrameRate(framesPerSecond);
    EXPECT_EQ(devices.MessagesOf(WM_CAP_SET_PREVIEWRATE).back().wParam, milliseconds) << framesPerSecond;
    EXPECT_EQ(videoCapture.GetFrameRate(), framesPerSecond);
  }
}

// Without StartUp there is no window to send to, but the rate is still stored.
TEST_F(VideoCaptureTest, FrameRateIsRememberedWithoutACaptureWindow) {
  videoCapture.SetFrameRate(7);
  EXPECT_EQ(videoCapture.GetFrameRate(), 7);
  EXPECT_TRUE(devices.Messages().empty());
}

TEST_F(VideoCaptureTest, OverlayDriversAreSwitchedWithTheOverlayMessage) {
  for (const BOOL overlay : {FALSE, TRUE}) {
    // Each pass needs fresh program state, or the second StartUp would meet the driver and windows
    // of the first.
    testing_support::ResetProgramState();
    devices.Install(0).caps.fHasOverlay = overlay;
    ASSERT_TRUE(videoCapture.StartUp());
    devices.ClearMessages();
    videoCapture.PreviewOff();
    videoCapture.PreviewOn();
    const UINT expected = overlay ? WM_CAP_SET_OVERLAY : WM_CAP_SET_PREVIEW;
    ASSERT_EQ(devices.Messages().size(), 2u);
    EXPECT_EQ(devices.Messages()[0].message, expected);
    EXPECT_EQ(devices.Messages()[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(devices.Messages()[1].message, expected);
    EXPECT_EQ(devices.Messages()[1].wParam, static_cast<WPARAM>(TRUE));
  }
}

// The driver starts at 160 x 120, so a size of 320 x 240 can only have come from the format
// dialog. The host grows by the caption height, which leaves its client area exactly the size of
// the video.
TEST_F(VideoCaptureTest, FormatDialogFitsBothWindowsToTheNewSize) {
  devices.Install(0).size = {160, 120};
  devices.Driver(0).formatDialogSize = capture::FrameSize{320, 240};
  ASSERT_TRUE(videoCapture.StartUp());
  videoCapture.ShowFormatDialog();

  EXPECT_EQ(videoCapture.GetVideoWidth(), 320);
  EXPECT_EQ(videoCapture.GetVideoHeight(), 240);
  RECT host;
  videoCapture.GetHostWindow().GetWindowRect(&host);
  EXPECT_EQ(host.right - host.left, 320);
  EXPECT_EQ(host.bottom - host.top, 240 + GetSystemMetrics(SM_CYCAPTION));
  RECT client;
  videoCapture.GetHostWindow().GetClientRect(&client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
  CWnd* captureWindow = CWnd::FromHandle(videoCapture.GetCaptureWindow());
  ASSERT_NE(captureWindow, nullptr);
  RECT capture;
  captureWindow->GetClientRect(&capture);
  EXPECT_EQ(capture.right, 320);
  EXPECT_EQ(capture.bottom, 240);
}

TEST_F(VideoCaptureTest, AudioOptionReachesTheSequenceParameters) {
  devices.Install(0);
  ASSERT_TRUE(videoCapture.StartUp());
  videoCapture.SetAudioCapture(false);
  EXPECT_FALSE(videoCapture.GetSequenceParameters().fCaptureAudio);
  videoCapture.SetAudioCapture(true);
  EXPECT_TRUE(videoCapture.GetSequenceParameters().fCaptureAudio);
  // Switching the sound leaves the values set by StartUp alone.
  EXPECT_TRUE(videoCapture.GetSequenceParameters().fYield);
}

TEST_F(VideoCaptureTest, StopRecordingSendsTheStopOnlyWhileRecording) {
  devices.Install(0);
  ASSERT_TRUE(videoCapture.StartUp());
  devices.ClearMessages();
  videoCapture.StopRecording();
  EXPECT_TRUE(devices.Messages().empty());

  // Sets the flag without sending anything, so the single stop below comes from StopRecording.
  videoCapture.SetRecording(true);
  videoCapture.StopRecording();
  EXPECT_EQ(devices.MessageNumbers(), std::vector<UINT>{WM_CAP_STOP});
  EXPECT_FALSE(videoCapture.IsRecording());
}

// Unlike StopRecording, Shutdown sends the stop even when nothing is recorded. Once the window is
// gone, later calls send nothing.
TEST_F(VideoCaptureTest, ShutdownAfterAFailedStartUpSendsItsThreeMessages) {
  ASSERT_FALSE(videoCapture.StartUp());
  devices.ClearMessages();
  videoCapture.Shutdown();
  EXPECT_EQ(devices.MessageNumbers(),
            (std::vector<UINT>{WM_CAP_STOP, WM_CAP_SET_CALLBACK_VIDEOSTREAM, WM_CAP_DRIVER_DISCONNECT}));
  EXPECT_FALSE(IsWindow(videoCapture.GetCaptureWindow()));
  devices.ClearMessages();
  videoCapture.SetFrameRate(20);
  videoCapture.PreviewOn();
  EXPECT_TRUE(devices.Messages().empty());
}

TEST_F(VideoCaptureTest, SaveFrameReplacesTheFileOnlyByAWholeOneAndSaysWhyNot) {
  devices.Install(0);
  ASSERT_TRUE(videoCapture.StartUp());
  WriteFileText("FRAME.BMP", "old");
  EXPECT_EQ(videoCapture.SaveFrame("FRAME.BMP").problem, nullptr);
  const std::string saved = ReadFileText("FRAME.BMP");
  // 54 bytes are the two BMP headers, 14 + 40, so the three bytes of the old file cannot pass.
  ASSERT_GE(saved.size(), 54u);
  EXPECT_EQ(saved.substr(0, 2), "BM");

  devices.Driver(0).savesFrames = false;
  EXPECT_STREQ(videoCapture.SaveFrame("FRAME.BMP").problem, "there is no camera picture");
  // A failed save must leave the earlier picture byte for byte as it was.
  EXPECT_EQ(ReadFileText("FRAME.BMP"), saved);

  devices.Driver(0).savesFrames = true;
  EXPECT_STREQ(videoCapture.SaveFrame("missing/FRAME.BMP").problem, "the folder does not exist");
}

// A frame of 320 x 240 needs 230,454 bytes: a disk of 300 KB holds it, but not beside 100 KB.
TEST_F(VideoCaptureTest, SaveFrameOnAFullOrReadOnlyDiskKeepsTheOldFile) {
  devices.Install(0);
  ASSERT_TRUE(videoCapture.StartUp());
  SmallDisk disk(300 * 1024);
  ASSERT_TRUE(disk.Ready());
  const std::string picture = disk.File("PICTURE.BMP");
  // Leaves 307,200 - 102,400 = 204,800 bytes, too few for the frame while the old picture exists.
  WriteFileText(picture, std::string(100 * 1024, 'p'));
  const char* expected = disk.Mounted() ? "the disk is full" : "the file could not be written";
  EXPECT_STREQ(videoCapture.SaveFrame(picture.c_str()).problem, expected);
  EXPECT_EQ(ReadFileText(picture), std::string(100 * 1024, 'p'));
  // Only the old picture may remain: a failed save leaves no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.Path()), {}), 1);

  // Removed while the disk is still writable; this also frees the room that the last save needs.
  std::filesystem::remove(picture);
  ASSERT_TRUE(disk.SetReadOnly(true));
  EXPECT_STREQ(videoCapture.SaveFrame(picture.c_str()).problem, "the folder cannot be written");
  ASSERT_TRUE(disk.SetReadOnly(false));
  EXPECT_EQ(videoCapture.SaveFrame(picture.c_str()).problem, nullptr);
}

}  // namespace
