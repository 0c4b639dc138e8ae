/*
 * The virtual camera is run here as the capture service would use it: an environment variable
 * selects the scene or file, driver discovery creates the camera, and the tests connect it and
 * wait for frames. Frames arrive while a test runs, so the helpers poll for a new one and compare
 * pictures with limits that allow for noise. Dialog tests queue a handler before the call that
 * opens the dialog, and the handler makes the choice and closes it. The file tests create their
 * own clips, damaged data and special files in a temporary folder.
 */
#include "platform/capture/VirtualCamera.h"

#include <gst/gst.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <random>

#include <gtest/gtest.h>

#include "fixtures/LaunchLine.h"
#include "platform/capture/VirtualCameraDialogs.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "fixtures/WhenDialogOpens.h"
#include "fixtures/WaitFor.h"

namespace {

using capture::CaptureDriver;
using capture::Frame;
using capture::FrameSize;
using capture::VirtualCamera;
using FramePointer = std::shared_ptr<const Frame>;
using namespace std::chrono_literals;

constexpr const char* kVariable = "QUORVANE_VIRTUAL_CAMERA";

// The driver the capture service gets for this value of QUORVANE_VIRTUAL_CAMERA.
std::unique_ptr<CaptureDriver> VirtualCameraFor(const std::string& setting) {
  // The variable is set just for the discovery and removed again, so one test's setting does not
  // reach the next. An empty string still counts as set, and selects the default scene.
  setenv(kVariable, setting.c_str(), 1);
  std::vector<std::unique_ptr<CaptureDriver>> drivers = capture::DiscoverDrivers();
  unsetenv(kVariable);
  if (drivers.empty()) return nullptr;
  return std::move(drivers.front());
}

// A frame other than `previous`; null when none comes within ten seconds.
FramePointer NextFrame(const CaptureDriver& driver, const FramePointer& previous = nullptr) {
  FramePointer frame;
  WaitFor([&] {
    // Frames are told apart by address, not by content, so two equal pictures still count as two
    // frames. The caller's pointer keeps the previous frame alive, so its address cannot be reused
    // for the new one.
    frame = driver.LatestFrame();
    return frame && frame != previous;
  });
  // Tested again because the wait can run out while the latest frame is still the previous one.
  return frame && frame != previous ? frame : nullptr;
}

// Goes through Row and the frame's own pixel size, so the helpers below work with padded rows and
// with 24-bit or 32-bit frames.
const std::uint8_t* Pixel(const Frame& frame, int x, int y) { return frame.Row(y) + x * frame.bytesPerPixel; }

// The second frame must be at least as large as the first, whose size bounds the loops. Three
// channels are compared, so a fourth byte is ignored.
int LargestChannelDifference(const Frame& a, const Frame& b) {
  int largest = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(Pixel(a, x, y)[c] - Pixel(b, x, y)[c]));
    }
  }
  return largest;
}

// The share of pixels whose mean channel difference exceeds 10, as the detector counts them.
double ChangedShare(const Frame& a, const Frame& b) {
  int changed = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const std::uint8_t* p = Pixel(a, x, y);
      const std::uint8_t* q = Pixel(b, x, y);
      // The integer division means that a pixel counts from a channel sum of 33. Small noise stays
      // far below that, so it adds nothing to the share.
      if ((std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2])) / 3 > 10) ++changed;
    }
  }
  return static_cast<double>(changed) / (a.width * a.height);
}

// Waits for a new frame that differs from `reference` by more than `share` of its pixels.
FramePointer ChangedFrame(const CaptureDriver& driver, const Frame& reference, double share) {
  FramePointer frame;
  FramePointer seen;
  WaitFor([&] {
    // Passing the frame last seen makes each round wait for a new picture instead of measuring the
    // same one again.
    frame = NextFrame(driver, seen);
    seen = frame;
    // The share must be exceeded, not just met: with 0.0, a single changed pixel is enough and an
    // identical picture is not.
    return frame != nullptr && ChangedShare(reference, *frame) > share;
  });
  return frame != nullptr && ChangedShare(reference, *frame) > share ? frame : nullptr;
}

void ExpectFrameOfSize(const FramePointer& frame, FrameSize size) {
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width, size.width);
  EXPECT_EQ(frame->height, size.height);
  // A row may be longer than its pixels because of padding, and the buffer has to hold every row
  // at that full stride.
  EXPECT_GE(frame->stride, frame->bytesPerPixel * frame->width);
  EXPECT_GE(frame->pixels.size(), static_cast<std::size_t>(frame->stride) * frame->height);
}

TEST(VirtualCameraTest, DescribesItselfForEachSetting) {
  struct Case {
    const char* setting;
    const char* version;
  };
  // "1", an empty value and "moving" all lead to the default scene. The test does not create the
  // clip of the last case, so a camera's description must not depend on the file being there.
  for (const Case& c : {Case{"scene", "1.0 (scene)"}, Case{"1", "1.0 (scene)"}, Case{"", "1.0 (scene)"},
                        Case{"moving", "1.0 (scene)"}, Case{"still", "1.0 (still)"}, Case{"ball", "1.0 (ball)"}, Case{"light", "1.0 (light)"},
                        Case{"ramp", "1.0 (ramp)"}, Case{"specks", "1.0 (specks)"},
                        Case{"file:/tmp/clip.avi", "1.0 (file)"}}) {
    SCOPED_TRACE(c.setting);
    const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor(c.setting);
    ASSERT_NE(camera, nullptr);
    std::string name;
    std::string version;
    EXPECT_TRUE(camera->GetName(name));
    EXPECT_TRUE(camera->GetVersion(version));
    EXPECT_EQ(name, "Quorvane Virtual Camera");
    EXPECT_EQ(version, c.version);
    CAPDRIVERCAPS caps;
    // Set to TRUE beforehand, so that the FALSE expected below proves that GetCaps writes these
    // fields and does not just leave them.
    caps.fHasOverlay = caps.fHasDlgVideoDisplay = TRUE;
    EXPECT_TRUE(camera->GetCaps(caps));
    EXPECT_EQ(caps.fHasOverlay, FALSE);
    EXPECT_EQ(caps.fHasDlgVideoSource, TRUE);
    EXPECT_EQ(caps.fHasDlgVideoFormat, TRUE);
    EXPECT_EQ(caps.fHasDlgVideoDisplay, FALSE);
    // Nothing is connected yet: the size is empty and there is no frame, the same state that
    // Disconnect returns to.
    EXPECT_EQ(camera->GetVideoSize(), FrameSize{});
    EXPECT_EQ(camera->LatestFrame(), nullptr);
    EXPECT_FALSE(camera->ShowDisplayDialog(nullptr));
  }
}

class VirtualCameraRunTest : public testing::Test {
 protected:
  // The tests run inside this temporary folder, so the relative names of clips and pictures refer
  // to files in it.
  TemporaryWorkingDirectory folder_;
};

TEST_F(VirtualCameraRunTest, DeliversFramesOfTheDefaultSizeUntilDisconnected) {
  const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor("scene");
  ASSERT_TRUE(camera->Connect());
  EXPECT_TRUE(camera->Connect());  // already connected
  EXPECT_EQ(camera->GetVideoSize(), (FrameSize{320, 240}));
  const FramePointer frame = NextFrame(*camera);
  ExpectFrameOfSize(frame, {320, 240});

  ASSERT_TRUE(capture::SaveFrameAsBmp(*frame, "frame.bmp"));
  const Bytes file = ReadFileBytes("frame.bmp");
  // The headers take 14 + 40 bytes. A row of 320 pixels is 960 bytes, already a multiple of four,
  // so BMP's row padding adds nothing and the file has 54 + 230400 bytes.
  ASSERT_EQ(file.size(), 54u + 320 * 3 * 240);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  // The low two bytes of the little-endian width: 64 and 1 give 64 + 256 = 320. The height follows
  // at byte 22, the bits per pixel at byte 28.
  EXPECT_EQ(file[18] | file[19] << 8, 320);
  EXPECT_EQ(file[22] | file[23] << 8, 240);
  EXPECT_EQ(file[28], 24);
  // The file's last row is the frame's top row.
  Bytes topRow(960);
  capture::PackRowToBgr(*frame, 0, topRow.data());
  EXPECT_TRUE(std::equal(file.end() - 960, file.end(), topRow.begin()));

  camera->Disconnect();
  EXPECT_EQ(camera->GetVideoSize(), FrameSize{});
  EXPECT_EQ(camera->LatestFrame(), nullptr);
  // The same driver object must be able to connect again and deliver frames after a disconnection.
  ASSERT_TRUE(camera->Connect());
  ExpectFrameOfSize(NextFrame(*camera), {320, 240});
}

TEST_F(VirtualCameraRunTest, StillSceneChangesOnlyByNoise) {
  const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor("still");
  ASSERT_TRUE(camera->Connect());
  const FramePointer first = NextFrame(*camera);
  ASSERT_NE(first, nullptr);
  // The first sample after the preroll is the preroll's own picture.
  const FramePointer later = NextFrame(*camera, NextFrame(*camera, first));
  ASSERT_NE(later, nullptr);
  const int largest = LargestChannelDifference(*first, *later);
  // The noise setting starts at 2, so two frames can differ by about 4 in a channel. The limit of
  // 10 leaves room above that and still catches a moving object.
  EXPECT_LT(largest, 10);
  EXPECT_GT(largest, 0) << "no sensor noise";
}

TEST_F(VirtualCameraRunTest, SceneObjectPassesAfterTheFirstSecond) {
  const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor("scene");
  ASSERT_TRUE(camera->Connect());
  // Must be taken during the quiet first second, since it is the reference picture without the
  // object.
  const FramePointer start = NextFrame(*camera);
  ASSERT_NE(start, nullptr);
  const FramePointer quiet = NextFrame(*camera, start);
  ASSERT_NE(quiet, nullptr);
  EXPECT_LT(LargestChannelDifference(*start, *quiet), 10);
  // Two percent is 1536 of the 76800 pixels. The whole object covers about 3200, so the test
  // passes as soon as roughly half of it is in the picture.
  EXPECT_NE(ChangedFrame(*camera, *start, 0.02), nullptr) << "no object crossed";
}

TEST_F(VirtualCameraRunTest, FormatDialogRenegotiatesTheSize) {
  const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor("scene");
  ASSERT_TRUE(camera->Connect());
  using capture::VirtualCameraFormatDialog;

  // Queued before ShowFormatDialog, which does not return until the dialog has been closed.
  WhenDialogOpens<VirtualCameraFormatDialog>([](VirtualCameraFormatDialog& dialog) {
    EXPECT_EQ(dialog.SizeList()->count(), 5);
    EXPECT_EQ(dialog.ChosenSize(), (FrameSize{320, 240}));
    // A row is chosen and then the dialog is cancelled: the choice must be dropped and the size
    // stay as it was. The call still reports success, as its result tells that the dialog was
    // shown, not that something changed.
    dialog.SizeList()->setCurrentRow(2);
    dialog.reject();
  });
  EXPECT_TRUE(camera->ShowFormatDialog(nullptr));
  EXPECT_EQ(camera->GetVideoSize(), (FrameSize{320, 240}));

  WhenDialogOpens<VirtualCameraFormatDialog>([](VirtualCameraFormatDialog& dialog) {
    dialog.SizeList()->setCurrentRow(2);
    EXPECT_EQ(dialog.ChosenSize(), (FrameSize{640, 480}));
    dialog.accept();
  });
  EXPECT_TRUE(camera->ShowFormatDialog(nullptr));
  EXPECT_EQ(camera->GetVideoSize(), (FrameSize{640, 480}));
  const FramePointer frame = NextFrame(*camera);
  ExpectFrameOfSize(frame, {640, 480});
  // A second, different frame shows that the stream keeps running at the new size and did not stop
  // after one picture.
  ExpectFrameOfSize(NextFrame(*camera, frame), {640, 480});

  // The choice outlives a reconnection.
  camera->Disconnect();
  ASSERT_TRUE(camera->Connect());
  EXPECT_EQ(camera->GetVideoSize(), (FrameSize{640, 480}));
}

TEST_F(VirtualCameraRunTest, SourceDialogSwitchesSceneAndNoiseAtOnce) {
  const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor("still");
  ASSERT_TRUE(camera->Connect());
  using capture::VirtualCameraSourceDialog;

  WhenDialogOpens<VirtualCameraSourceDialog>([](VirtualCameraSourceDialog& dialog) {
    EXPECT_EQ(dialog.SceneBox()->count(), 6);  // scene, still, ball, light, ramp, specks: no file was named
    // The index follows the order of the scene box, so 1 is the still scene named by the setting.
    EXPECT_EQ(dialog.ChosenScene(), 1);
    EXPECT_EQ(dialog.ChosenNoise(), 2);
    dialog.NoiseBox()->setValue(0);
    dialog.accept();
  });
  EXPECT_TRUE(camera->ShowSourceDialog(nullptr));
  // Frames painted before the change may still be on their way; then two in a row are alike.
  FramePointer first = NextFrame(*camera);
  ASSERT_NE(first, nullptr);
  // Compares each frame with the one before until two are identical. A missing frame ends the wait
  // early, and the check of first after the wait turns that into a failure.
  EXPECT_TRUE(WaitFor([&] {
    const FramePointer second = NextFrame(*camera, first);
    const bool same = second != nullptr && LargestChannelDifference(*first, *second) == 0;
    first = second;
    return same || first == nullptr;
  }) && first != nullptr)
      << "noise still on";

  WhenDialogOpens<VirtualCameraSourceDialog>([](VirtualCameraSourceDialog& dialog) {
    // Index 2 is the ball. The version text must follow the new scene, while the frame size is
    // kept.
    dialog.SceneBox()->setCurrentIndex(2);
    dialog.accept();
  });
  EXPECT_TRUE(camera->ShowSourceDialog(nullptr));
  std::string version;
  camera->GetVersion(version);
  EXPECT_EQ(version, "1.0 (ball)");
  EXPECT_EQ(camera->GetVideoSize(), (FrameSize{320, 240}));
  const FramePointer ball = NextFrame(*camera);
  ExpectFrameOfSize(ball, {320, 240});
  // The last frame of the still scene, already free of noise, is compared with the first one after
  // the switch, so a large difference can only come from the new scene.
  EXPECT_GT(LargestChannelDifference(*first, *ball), 10);
}

TEST_F(VirtualCameraRunTest, BallMoves) {
  const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor("ball");
  ASSERT_TRUE(camera->Connect());
  const FramePointer first = NextFrame(*camera);
  ExpectFrameOfSize(first, {320, 240});
  // A share of 0.0 accepts any visibly changed pixel, as this test asks for movement and not for a
  // certain amount of it.
  EXPECT_NE(ChangedFrame(*camera, *first, 0.0), nullptr);
}

// A one-second clip of GStreamer's moving ball, made with base and good plugins only.
bool MakeClip(const std::string& fileName) {
  // Thirty frames at 30 a second make the clip one second long. Its size differs from the camera's
  // default of 320 x 240, so a test can tell that the size came from the file.
  const std::string description =
      "videotestsrc num-buffers=30 pattern=ball ! video/x-raw,width=176,height=144,framerate=30/1 ! jpegenc ! "
      "avimux ! filesink location=" + fileName;
  return PlaysToItsEnd(description, 10 * GST_SECOND);
}

TEST_F(VirtualCameraRunTest, FilePlaysInALoopAtItsOwnSize) {
  ASSERT_TRUE(MakeClip("clip.avi"));
  const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor("file:clip.avi");
  ASSERT_TRUE(camera->Connect());
  EXPECT_EQ(camera->GetVideoSize(), (FrameSize{176, 144}));
  ExpectFrameOfSize(NextFrame(*camera), {176, 144});

  // Past the clip's end (30 frames) the picture still moves.
  FramePointer frame;
  // Each round needs a frame different from the last, so 45 rounds take more pictures than the 30
  // in the clip and cannot be completed without starting it again.
  for (int count = 0; count < 45; ++count) {
    frame = NextFrame(*camera, frame);
    ASSERT_NE(frame, nullptr) << "frames stopped after " << count;
  }
  ExpectFrameOfSize(frame, {176, 144});
  EXPECT_NE(ChangedFrame(*camera, *frame, 0.0), nullptr);

  // The format dialog offers the file's size alone.
  using capture::VirtualCameraFormatDialog;
  WhenDialogOpens<VirtualCameraFormatDialog>([](VirtualCameraFormatDialog& dialog) {
    EXPECT_EQ(dialog.SizeList()->count(), 1);
    EXPECT_EQ(dialog.ChosenSize(), (FrameSize{176, 144}));
    dialog.accept();
  });
  EXPECT_TRUE(camera->ShowFormatDialog(nullptr));
  EXPECT_EQ(camera->GetVideoSize(), (FrameSize{176, 144}));

  // The source dialog offers the file beside the painted scenes, and the file is chosen.
  using capture::VirtualCameraSourceDialog;
  WhenDialogOpens<VirtualCameraSourceDialog>([](VirtualCameraSourceDialog& dialog) {
    ASSERT_EQ(dialog.SceneBox()->count(), 7);
    // The six painted scenes take the indexes 0 to 5, so the file comes after them as 6.
    EXPECT_EQ(dialog.ChosenScene(), 6);
    EXPECT_EQ(dialog.SceneBox()->itemText(6).toStdString(), "file: clip.avi");
    dialog.accept();
  });
  EXPECT_TRUE(camera->ShowSourceDialog(nullptr));
  EXPECT_EQ(camera->GetVideoSize(), (FrameSize{176, 144}));
}

// The JPEG data of a third of the frames in the middle of a Motion JPEG file turned to random
// bytes (a bad sector, a broken download), the AVI's own structure whole: the camera goes on
// with the frames after them, round the loop again and again. (Whether a decoder drops such a
// frame or draws it garbled is its own; the count of dropped ones is GstFramePipeline's.)
TEST_F(VirtualCameraRunTest, FileWithUndecodableFramesGoesOnPastThem) {
  ASSERT_TRUE(MakeClip("clip.avi"));
  Bytes bytes = ReadFileBytes("clip.avi");
  // The fixed seed produces the same damage in every run, so a failure can be repeated.
  std::mt19937 random(21);
  const std::string chunk = "00db";  // avimux names Motion JPEG chunks so
  int number = 0;
  for (std::size_t at = 0; at + 8 < bytes.size(); ++at) {
    if (!std::equal(chunk.begin(), chunk.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at))) continue;
    // The chunk's length follows its four-character name as four little-endian bytes. The top byte
    // is widened first, so that shifting it by 24 cannot overflow an int.
    const std::size_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 | std::size_t{bytes[at + 7]} << 24;
    // Damages the chunks numbered 10 to 19. The last condition keeps the writes inside the buffer
    // if a match is not a real chunk and its length is meaningless.
    if (++number >= 10 && number < 20 && at + 8 + size <= bytes.size()) {
      // Leaves the first third of the chunk and its last two bytes as they are: in a chunk of 3000
      // bytes, those from 1000 to 2997 are replaced. The JPEG headers and end marker thus survive,
      // and the damage falls on the picture data.
      for (std::size_t i = at + 8 + size / 3; i < at + 8 + size - 2; ++i) bytes[i] = static_cast<std::uint8_t>(random());
    }
    // Skips the eight bytes of name and length and then the data; the loop's own increment
    // supplies the eighth. Without the skip, picture data that happens to contain the name would
    // count as a chunk.
    at += 7 + size;
  }
  // At least 30 and not exactly 30, because an AVI's index repeats the chunk names and those
  // matches are counted too.
  ASSERT_GE(number, 30) << "no Motion JPEG chunks found";
  WriteFileBytes("damaged.avi", bytes);
  const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor("file:damaged.avi");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(camera->Connect());
  // Past the damage, round the one-second clip and into the damage again.
  FramePointer frame;
  int frames = 0;
  // Fifty frames reach through the second pass: frame 31 starts the clip again, and the damaged
  // ones come round at about 40 to 49.
  for (; frames < 50; ++frames) {
    frame = NextFrame(*camera, frame);
    if (frame == nullptr) break;
  }
  // Disconnected before the captured text is fetched, so messages printed while stopping are part
  // of the failure report.
  camera->Disconnect();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(frames, 50) << "the camera stopped at the damage: " << errors;
  ExpectFrameOfSize(frame, {176, 144});
}

// Each refusal leaves its reason on standard error. A FIFO, a device or a socket is refused at
// once, like a missing file: nothing may wait for a writer on the user-interface thread.
TEST_F(VirtualCameraRunTest, FileThatCannotPlayFailsConnectAtOnceWithItsReason) {
  // A regular file that opens without trouble but holds no media, so the refusal has to come from
  // GStreamer and not from the check of the file.
  WriteFileBytes("noise.avi", Bytes(4096, 0x5A));
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo("fifo.avi", 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket.avi");
  // Binding is what creates the socket's entry in the folder; nothing needs to listen on it for
  // the test.
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  struct Case {
    const char* setting;
    const char* reason;
  };
  // Each reason is searched for as part of the output, so other messages around it do not matter.
  // With an empty file name, the message has two spaces where the name would stand.
  for (const Case& c : {Case{"file:missing.avi", "camera file missing.avi cannot be opened: No such file or directory"},
                        Case{"file:noise.avi", "GStreamer error from decodebin"},
                        Case{"file:", "camera file  cannot be opened"}, Case{"file:/", "is not a regular file"},
                        Case{"file:fifo.avi", "camera file fifo.avi is not a regular file"},
                        Case{"file:/dev/null", "camera file /dev/null is not a regular file"},
                        Case{"file:socket.avi", "camera file socket.avi is not a regular file"}}) {
    SCOPED_TRACE(c.setting);
    const std::unique_ptr<CaptureDriver> camera = VirtualCameraFor(c.setting);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(camera->Connect());
    // The time limit is what shows that Connect refused the file instead of waiting on it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(c.reason), std::string::npos) << errors;
    // A failed Connect must leave the camera as if it had never been tried, with no size and no
    // frame.
    EXPECT_EQ(camera->GetVideoSize(), FrameSize{});
    EXPECT_EQ(camera->LatestFrame(), nullptr);
  }
  ::close(listening);
}

}  // namespace
