// Whether recording keeps real time: the virtual camera's room at 640x480 (or another size of
// its format dialog) and 30 frames per second, recorded with sound as full frames and as
// Motion JPEG and as H.264 while the preview runs, on two cores unless told otherwise, into a folder of the
// temporary directory or the one given (a tmpfs there tells the program's limit from the
// disk's). For each it tells how many frames went into the file per second of video, how many
// camera frames were dropped or had to be repeated, and how far the 100 ms ticks of the
// user-interface thread strayed meanwhile, and how many cores the whole program kept busy. Ends
// with one line per compression:
// "NAME WxH: F frames/s written, D dropped, R repeated, W MB/s, ticks 100 ms -A/+B ms, C cores",
// With --lead N the window keeps N seconds for as long before each recording begins, and the
// file begins with them: a frame lost while keeping shows as a repeated one.
// then the two encoders on the same frames, ten seconds of the full-frame recording and of
// vtest.avi (opencv-doc) at 640x480 and 30 frames/s: their sizes and PSNR against those frames.
//
//   recording [--seconds N] [--cores N] [--size "1920 x 1080"] [--folder DIR] [--only full|mjpeg|h264] [--lead N]
//   (defaults 60, 2, "640 x 480" and the temporary directory; --cores 0 uses every core)

#include <sched.h>
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CodecQuality.h"
#include "platform/capture/CaptureService.h"
#include "platform/capture/CaptureWindow.h"
#include "platform/capture/CompressionDialog.h"
#include "platform/capture/VirtualCamera.h"
#include "platform/capture/VirtualCameraDialogs.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowAccess.h"
#include "fixtures/HostWindow.h"
#include "fixtures/WhenDialogOpens.h"

namespace {

constexpr int kTickMilliseconds = 100;    // the main window's clock
constexpr int kPreviewMilliseconds = 50;  // 20 frames per second, as after start-up

void UseFirstCores(int count) {
  if (count <= 0) return;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  int chosen = 0;
  cpu_set_t allowed;
  sched_getaffinity(0, sizeof allowed, &allowed);
  for (int core = 0; core < CPU_SETSIZE && chosen < count; ++core) {
    if (CPU_ISSET(core, &allowed)) {
      CPU_SET(core, &cores);
      ++chosen;
    }
  }
  sched_setaffinity(0, sizeof cores, &cores);
}

struct Result {
  std::string name;
  capture::RecordingProgress progress;
  double shortestTick = 0;
  double longestTick = 0;
  double meanTick = 0;
  std::uintmax_t fileBytes = 0;
  double cores = 0;  // processor time of the program over the time of the recording
};

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The file is kept when `keep` is set.
void RunEventsFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

Result Record(HWND window, const char* name, int compressorRow, int seconds, int lead, const std::string& fileName,
              bool keep = false) {
  std::printf("%s into %s ...\n", name, fileName.c_str());
  std::fflush(stdout);
  WhenDialogOpens<capture::CompressionDialog>([compressorRow](capture::CompressionDialog& dialog) {
    dialog.CompressorBox()->setCurrentIndex(compressorRow);
    dialog.accept();
  });
  capDlgVideoCompression(window);
  CAPTUREPARMS parameters;
  capCaptureGetSetup(window, &parameters, sizeof parameters);
  parameters.fYield = TRUE;
  parameters.fCaptureAudio = TRUE;
  parameters.fLimitEnabled = FALSE;
  capCaptureSetSetup(window, &parameters, sizeof parameters);
  capFileSetCaptureFile(window, fileName.c_str());
  if (lead > 0) {
    const LRESULT kept = capSetSequenceLead(window, static_cast<UINT>(lead));
    std::printf("%s: %d s kept before\n", name, static_cast<int>(kept));
    RunEventsFor(static_cast<int>(kept) * 1000 + 500);
  }

  Result result{name, {}, 1e9, 0, 0};
  if (!capCaptureSequence(window)) {
    std::fprintf(stderr, "%s: the recording did not start\n", name);
    std::exit(1);
  }
  std::vector<double> ticks;
  QElapsedTimer clock;
  clock.start();
  const double processorAtStart = ProcessorSeconds();
  QTimer ticker;
  ticker.setInterval(kTickMilliseconds);
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { ticks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6); });
  ticker.start();
  RunEventsFor(seconds * 1000);
  ticker.stop();
  result.cores = (ProcessorSeconds() - processorAtStart) / (static_cast<double>(clock.nsecsElapsed()) / 1e9);
  capCaptureStop(window);
  capSetSequenceLead(window, 0);
  for (CAPSTATUS status{}; capGetStatus(window, &status, sizeof status) && status.fCapturingNow;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto* captureWindow = dynamic_cast<capture::CaptureWindow*>(ui::WidgetFromHandle(window));
  result.progress = captureWindow->SequenceProgress();
  std::error_code ignored;
  result.fileBytes = std::filesystem::file_size(fileName, ignored);
  if (!keep) std::filesystem::remove(fileName, ignored);

  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const double interval = ticks[i] - ticks[i - 1];
    result.shortestTick = std::min(result.shortestTick, interval);
    result.longestTick = std::max(result.longestTick, interval);
  }
  if (ticks.size() > 1) result.meanTick = (ticks.back() - ticks.front()) / static_cast<double>(ticks.size() - 1);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  int cores = 2;
  std::string size = "640 x 480";
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorvane-bench-recording";
  std::string only;
  int lead = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0)
      seconds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--cores") == 0)
      cores = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--size") == 0)
      size = argv[i + 1];
    else if (std::strcmp(argv[i], "--folder") == 0)
      folder = std::filesystem::path(argv[i + 1]) / "quorvane-bench-recording";
    else if (std::strcmp(argv[i], "--only") == 0)
      only = argv[i + 1];
    else if (std::strcmp(argv[i], "--lead") == 0)
      lead = std::clamp(std::atoi(argv[i + 1]), 0, 10);
  }
  UseFirstCores(cores);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QUORVANE_AUDIO_SOURCE", "audiotestsrc is-live=true", 0);
  QApplication application(argc, argv);

  capture::SetDriversForTesting([] {
    capture::DriverList drivers;
    drivers.push_back(std::make_unique<capture::VirtualCamera>("scene"));
    return drivers;
  });
  auto host = std::make_unique<HostWindow>();
  HWND window =
      capCreateCaptureWindowA("Video Capture Window", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480, host->GetSafeHwnd(), 0);
  if (window == nullptr || !capDriverConnect(window, 0)) {
    std::fprintf(stderr, "no virtual camera\n");
    return 1;
  }
  WhenDialogOpens<capture::VirtualCameraFormatDialog>([size](capture::VirtualCameraFormatDialog& dialog) {
    for (int row = 0; row < dialog.SizeList()->count(); ++row) {
      if (dialog.SizeList()->item(row)->text().toStdString() == size) dialog.SizeList()->setCurrentRow(row);
    }
    dialog.accept();
  });
  capDlgVideoFormat(window);
  capPreviewRate(window, kPreviewMilliseconds);
  capPreview(window, TRUE);

  std::filesystem::create_directories(folder);
  CAPSTATUS status;
  capGetStatus(window, &status, sizeof status);
  const std::string shownSize = std::to_string(status.uiImageWidth) + "x" + std::to_string(status.uiImageHeight);
  std::printf("recording %s at 30 frames/s with sound for %d s each, on %s cores, %d s kept before\n",
              shownSize.c_str(), seconds, cores > 0 ? std::to_string(cores).c_str() : "all", lead);
  std::vector<Result> results;
  const std::string full = (folder / "full.avi").string();
  if (only.empty() || only == "full") results.push_back(Record(window, "full frames", 0, seconds, lead, full, true));
  if (only.empty() || only == "mjpeg") results.push_back(Record(window, "motion jpeg", 1, seconds, lead, (folder / "mjpeg.avi").string()));
  if (only.empty() || only == "h264") results.push_back(Record(window, "h264", 2, seconds, lead, (folder / "h264.avi").string()));
  host.reset();
  capture::SetDriversForTesting(nullptr);

  for (const Result& r : results) {
    const double videoSeconds = r.progress.elapsedMilliseconds / 1000.0;
    std::printf(
        "%s %s: %.2f frames/s written, %u dropped, %u repeated, %.2f MB/s, ticks %.0f ms -%.1f/+%.1f ms (mean %.2f), "
        "%.2f cores\n",
        r.name.c_str(), shownSize.c_str(), r.progress.framesWritten / videoSeconds, r.progress.framesDropped,
        r.progress.framesDuplicated, static_cast<double>(r.fileBytes) / 1e6 / videoSeconds,
        static_cast<double>(kTickMilliseconds), kTickMilliseconds - r.shortestTick, r.longestTick - kTickMilliseconds,
        r.meanTick, r.cores);
  }

  // The same frames through both encoders: ten seconds of each clip, as full frames.
  const std::string cameraClip = (folder / "camera-clip.avi").string();
  const std::string footageClip = (folder / "footage-clip.avi").string();
  const std::string footage = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
  if (std::filesystem::exists(full) &&
      std::system(("ffmpeg -nostdin -v error -y -i '" + full + "' -t 10 -an -c:v copy '" + cameraClip + "'").c_str()) == 0) {
    ReportCodecQuality(cameraClip, "virtual camera", folder.string());
  }
  if (std::filesystem::exists(footage) &&
      std::system(("ffmpeg -nostdin -v error -y -i '" + footage + "' -t 10 -vf scale=640:480,fps=30 -c:v rawvideo " +
                   "-pix_fmt bgr24 '" + footageClip + "'").c_str()) == 0) {
    ReportCodecQuality(footageClip, "vtest.avi", folder.string());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
