// The detector on real footage: each clip of scripts/make-footage played through the virtual
// camera's file: mode into the real main window, ticked in real time with a test every second,
// against the start picture and against the previous picture. Each test's frames are compared
// plainly (every option off) and with the options on, and the table says, clip by clip, what
// the ground truth wants and what each found. For tree.avi the table goes on with minimum_speck
// from 1 to 10000, to show where the leaves stop and the hand still counts. A clip plays from
// the camera's connection on, so its time is the time since then.
// Usage: footage FOLDER   (the folder scripts/make-footage filled)

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WorkFolder.h"
#include "app/CaptureApp.h"
#include "app/MainDialog.h"
#include "capture/VideoCapture.h"
#include "area/AreaMask.h"
#include "detect/ChangeMeasurement.h"
#include "detect/DetectionRun.h"
#include "detect/FrameComparison.h"
#include "platform/ui/Application.h"
#include "platform/ui/ModalLoops.h"
#include "platform/ui/TimerSeam.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorSettings.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr float kThreshold = 2.0f;
constexpr int kSpecks[] = {1, 10, 50, 200, 500, 1000, 2000, 5000, 10000};

// The clips' frame rate (scripts/make-footage): the frame of a clip's last second of motion
// is still shown a frame period later.
constexpr double kFramePeriod = 0.1;

struct Truth {
  std::string clip;
  double from = -1, to = -1;  // seconds with motion; -1 for none
  // Whether the frames shown at `reference` and `current` differ by motion: against the start
  // picture when the current frame shows it; against the previous picture also when the motion
  // began or ended between the two, as walkers that left.
  bool Motion(double reference, double current, bool againstPrevious) const {
    if (from < 0) return false;
    const double end = to + kFramePeriod;
    if (!againstPrevious) return current >= from && current < end;
    return current >= from && reference < end;
  }
};

std::vector<Truth> ReadTruth(const fs::path& folder) {
  std::vector<Truth> truth;
  std::ifstream in(folder / "truth.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    Truth t;
    std::string from, to;
    if (!(words >> t.clip >> from >> to)) continue;
    if (from != "-") t.from = std::stod(from), t.to = std::stod(to);
    truth.push_back(t);
  }
  return truth;
}

// Detections among the tests with motion and among those without.
struct Count {
  int hits = 0;
  int falseAlarms = 0;
  double firstHit = -1;  // seconds after the motion began
  void Add(bool detected, bool motion, double second, double motionFrom) {
    if (!detected) return;
    if (!motion) {
      ++falseAlarms;
      return;
    }
    ++hits;
    if (firstHit < 0) firstHit = second - motionFrom;
  }
};

struct Result {
  int tests = 0;
  int motionTests = 0;
  Count plain;
  Count options;
  std::map<int, Count> bySpeck;
};

DetectorOptions OptionsOn(int minimumSpeck) {
  DetectorOptions on;
  on.ignoreLightChanges = true;
  on.minimumSpeck = minimumSpeck;
  return on;
}

// A fresh capture wrapper without windows: also the one left for the exit, which comes after
// the QApplication is gone and could no longer destroy a window.
void ResetCaptureWrapper() {
  videoCapture.~CVideoCapture();
  new (&videoCapture) CVideoCapture();
}

// One clip, one reference, as long as the clip lasts.
Result RunClip(const fs::path& clip, const Truth& truth, bool againstPrevious, int minimumSpeck, bool speckTable) {
  setenv("QUORVANE_VIRTUAL_CAMERA", ("file:" + clip.string()).c_str(), 1);
  const bench::WorkFolder folder("quorvane-footage");
  // Every clip starts the program afresh: its first tick finds the cameras again.
  ResetCaptureWrapper();
  detectionRun = DetectionRun{};
  areaMask = AreaMask{};
  firstTickDone = false;
  ui::ClearQuitRequest();
  Result result;
  auto window = std::make_unique<CMainDialog>();
  theApp.m_pMainWnd = window.get();  // named, so that the application object is linked in
  window->Create(CMainDialog::IDD);
  const auto tick = [&] { return ui::FireTimer(window->GetSafeHwnd(), CMainDialog::kTimerId); };
  tick();
  const Clock::time_point connected = Clock::now();
  detectorOptions = OptionsOn(minimumSpeck);
  detectorSettings = DetectorSettings{};
  detectorSettings.testEvery = 1;
  detectorSettings.testIntervalSeconds = 1;
  detectorSettings.checkAgainstStart = againstPrevious ? 0 : 1;
  detectorSettings.checkAgainstPrevious = againstPrevious ? 1 : 0;
  detectorSettings.areaChangePercent = static_cast<std::int16_t>(kThreshold);
  detectorSettings.createProtocol = 1;
  std::fill_n(areaMask.cells.get(), areaMask.CellCount(), BYTE{1});
  SaveAreaMask();
  window->SendCommand(1040);
  double reference = std::chrono::duration<double>(Clock::now() - connected).count();
  const double length = truth.clip == "tree" ? 29.5 : 19.5;
  while (detectionRun.active) {
    const double second = std::chrono::duration<double>(Clock::now() - connected).count();
    if (second > length) break;
    if (fs::exists("START.BMP")) fs::copy_file("START.BMP", "REF.BMP", fs::copy_options::overwrite_existing);
    const std::int16_t tested = detectionRun.testedCount;
    const std::int16_t detected = detectionRun.detectedCount;
    tick();
    if (detectionRun.testedCount != tested) {
      // The pair the test compared, back under the comparison's names for the plain look.
      if (againstPrevious) {
        fs::rename("START.BMP", "LATEST.BMP");
        fs::copy_file("REF.BMP", "START.BMP", fs::copy_options::overwrite_existing);
        fs::copy_file("LATEST.BMP", "AKT.BMP", fs::copy_options::overwrite_existing);
      }
      const bool motion = truth.Motion(reference, second, againstPrevious);
      if (againstPrevious) reference = second;
      ++result.tests;
      result.motionTests += motion;
      result.plain.Add(CompareFrames() > kThreshold, motion, second, truth.from);
      result.options.Add(detectionRun.detectedCount != detected, motion, second, truth.from);
      if (speckTable) {
        const auto colorDifference = static_cast<BYTE>(detectorSettings.colorDiffThreshold);
        for (int speck : kSpecks) {
          const float difference =
              changeMeter.Measure(OptionsOn(speck), areaMask, colorDifference, kThreshold).difference;
          result.bySpeck[speck].Add(difference > kThreshold, motion, second, truth.from);
        }
      }
      if (againstPrevious) {
        fs::rename("LATEST.BMP", "START.BMP");
        fs::remove("AKT.BMP");
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  window->DestroyWindow();
  theApp.m_pMainWnd = nullptr;
  return result;
}

std::string Cell(const Count& c, const Result& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%2d/%-2d %3d false", c.hits, r.motionTests, c.falseAlarms);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc < 2) {
    std::fprintf(stderr, "usage: footage FOLDER (made by scripts/make-footage)\n");
    return 2;
  }
  const fs::path clips = fs::absolute(argv[1]);
  QApplication application(argc, argv);
  ui::UseManualTimers(true);
  const std::vector<Truth> truths = ReadTruth(clips);
  if (truths.empty()) {
    std::fprintf(stderr, "no truth.txt in %s\n", clips.c_str());
    return 1;
  }
  const int minimumSpeck = 50;
  std::printf("THRESHOLD %.0f %%, a test every second, options on: ignore_light_changes, minimum_speck %d\n",
              kThreshold, minimumSpeck);
  std::printf("%-21s %-9s %-9s %-18s %-18s %s\n", "clip", "truth", "reference", "options off", "options on",
              "first hit (on)");
  for (const Truth& truth : truths) {
    for (bool previous : {false, true}) {
      const bool speckTable = truth.clip == "tree";
      const Result r = RunClip(clips / (truth.clip + ".avi"), truth, previous, minimumSpeck, speckTable);
      char when[32];
      if (truth.from < 0) std::snprintf(when, sizeof when, "none");
      else std::snprintf(when, sizeof when, "%g-%g s", truth.from, truth.to);
      char first[32] = "-";
      if (r.options.firstHit >= 0) std::snprintf(first, sizeof first, "%.1f s", r.options.firstHit);
      std::printf("%-21s %-9s %-9s %-18s %-18s %s\n", truth.clip.c_str(), when, previous ? "previous" : "start",
                  Cell(r.plain, r).c_str(), Cell(r.options, r).c_str(), first);
      for (const auto& [speck, count] : r.bySpeck)
        std::printf("  tree, minimum_speck %-4d (and light): %s\n", speck, Cell(count, r).c_str());
      std::fflush(stdout);
    }
  }
  ResetCaptureWrapper();
  return 0;
}
