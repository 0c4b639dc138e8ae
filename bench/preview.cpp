// What the preview costs the process: CPU time per painted 1920x1080 frame in the capture
// window on Qt's offscreen platform, at 20 frames per second, for frames of four bytes a pixel
// (drawn as they lie) beside frames of three (converted by Qt on every paint, as all frames
// were before), for a camera slower than the preview (no new frame at a tick), and for a
// hidden window; and at 640x480 what show_changes adds: its marks drawn over every paint and
// made anew at every test (ten a second).
#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fixtures/PaintCounter.h"
#include "fixtures/PictureOnlyDriver.h"
#include "platform/capture/CaptureService.h"
#include "platform/capture/CaptureWindow.h"

namespace {

int kWidth = 1920;
int kHeight = 1080;
constexpr int kTestsPerSecond = 10;
constexpr int kFramesPerSecond = 20;
constexpr int kPaintedFrames = 60;

std::shared_ptr<const capture::Frame> TexturedFrame(int bytesPerPixel, int seed) {
  const int stride = bytesPerPixel * kWidth;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * kHeight, 0xFF);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* pixel = bytes.data() + static_cast<std::size_t>(y) * stride + bytesPerPixel * x;
      pixel[0] = static_cast<std::uint8_t>(x + seed);
      pixel[1] = static_cast<std::uint8_t>(y * 3);
      pixel[2] = static_cast<std::uint8_t>((x ^ y) + seed);
    }
  }
  auto frame = std::make_shared<capture::Frame>(capture::Frame{kWidth, kHeight, stride, capture::FramePixels(std::move(bytes))});
  frame->bytesPerPixel = bytesPerPixel;
  return frame;
}

// Hands out two frames in turn, so that every frame is new, or always the first.
class AlternatingCamera final : public PictureOnlyDriver {
 public:
  AlternatingCamera() : PictureOnlyDriver("Alternating", {kWidth, kHeight}) {}
  std::shared_ptr<const capture::Frame> LatestFrame() const override { return frames[++asked % 2 * changing]; }

  std::shared_ptr<const capture::Frame> frames[2];
  bool changing = true;
  mutable unsigned asked = 0;
};

double ProcessCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The event loop, idle between events, as in the running program.
void RunEventsFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Cost {
  double cpuMilliseconds = 0;
  int ticks = 0;
  int paints = 0;
};

// The preview at 20 frames per second for `ticks` ticks of its timer.
Cost Measure(int bytesPerPixel, bool visible, bool changing, int ticks, bool changeOverlay = false) {
  QWidget host;
  host.resize(kWidth, kHeight);
  auto camera = std::make_unique<AlternatingCamera>();
  camera->frames[0] = TexturedFrame(bytesPerPixel, 0);
  camera->frames[1] = TexturedFrame(bytesPerPixel, 85);
  camera->changing = changing;
  AlternatingCamera* frames = camera.get();
  capture::DriverList drivers;
  drivers.push_back(std::move(camera));
  auto* window = new capture::CaptureWindow(&host, std::move(drivers));
  window->resize(kWidth, kHeight);
  PaintCounter counter;
  window->installEventFilter(&counter);
  if (!window->Connect(0)) std::exit(1);
  if (visible) host.show();
  window->SetPreviewRate(1000 / kFramesPerSecond);
  // The marks of a test: the outline of an area and a tenth of the picture changed.
  std::vector<BYTE> marks(static_cast<std::size_t>(kWidth) * kHeight, kNoMark);
  for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
    for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x)
      marks[static_cast<std::size_t>(y) * kWidth + x] = (y + x) % 5 == 0 ? kChangedMark : kNoMark;
  for (int x = 0; x < kWidth; ++x) marks[x] = marks[static_cast<std::size_t>(kHeight - 1) * kWidth + x] = kOutlineMark;
  QTimer tests;
  if (changeOverlay) {
    QObject::connect(&tests, &QTimer::timeout, [&] { window->SetChangeOverlay(marks.data(), kWidth, kHeight); });
    tests.start(1000 / kTestsPerSecond);
  }
  // The first paints (window exposed, first frame) are not counted.
  window->SetPreview(true);
  RunEventsFor(300);

  const unsigned firstTick = frames->asked;
  const int firstPaint = counter.paints;
  const double start = ProcessCpuMilliseconds();
  RunEventsFor(ticks * 1000 / kFramesPerSecond);
  Cost cost;
  cost.cpuMilliseconds = ProcessCpuMilliseconds() - start;
  cost.paints = counter.paints - firstPaint;
  // A hidden window does not ask for frames at all; its ticks are those of the timer.
  cost.ticks = visible ? static_cast<int>(frames->asked - firstTick) : ticks;
  return cost;
}

double PerPaint(const Cost& cost) { return cost.cpuMilliseconds / cost.paints; }
double PerTick(const Cost& cost) { return cost.cpuMilliseconds / cost.ticks; }
double ShareOfACore(double milliseconds) { return milliseconds * kFramesPerSecond / 10.0; }

void Print(const char* what, const Cost& cost, bool perPaint) {
  const double each = perPaint ? PerPaint(cost) : PerTick(cost);
  std::printf("%-40s %3d paints in %3d ticks: %6.2f ms CPU per %s, %5.1f %% of a core at %d frames/s\n", what,
              cost.paints, cost.ticks, each, perPaint ? "paint" : "tick ", ShareOfACore(each), kFramesPerSecond);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  const Cost bgrx = Measure(4, true, true, kPaintedFrames);
  const Cost bgr = Measure(3, true, true, kPaintedFrames);
  const Cost still = Measure(4, true, false, kPaintedFrames);
  const Cost hidden = Measure(4, false, true, kPaintedFrames);
  Print("1920x1080 BGRx (RGB32, drawn as it is)", bgrx, true);
  Print("1920x1080 BGR (BGR888, converted)", bgr, true);
  Print("1920x1080 BGRx, no new frame at a tick", still, false);
  Print("1920x1080 BGRx, hidden window", hidden, false);
  kWidth = 640;
  kHeight = 480;
  const Cost plain = Measure(4, true, true, 4 * kPaintedFrames);
  const Cost marked = Measure(4, true, true, 4 * kPaintedFrames, true);
  const double added = ShareOfACore(PerTick(marked) - PerTick(plain));
  Print("640x480 BGRx", plain, true);
  Print("640x480 BGRx with show_changes", marked, true);
  std::printf("640x480 show_changes adds %.2f %% of a core (goal 2 %%)\n", added);
  std::printf("1920x1080 preview at %d frames/s: BGRx %.1f %% of a core, BGR %.1f %%, hidden %.2f %%\n",
              kFramesPerSecond, ShareOfACore(PerPaint(bgrx)), ShareOfACore(PerPaint(bgr)),
              ShareOfACore(PerTick(hidden)));
  return 0;
}
