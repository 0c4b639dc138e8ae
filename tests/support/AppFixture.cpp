/*
 * Surrounds each test with a reset of the program's global objects and lets the test fire the main
 * window's timer by hand. The constructor switches to manual timers before resetting; the
 * destructor closes the window first, then resets and restores normal timers.
 */
#include "support/AppFixture.h"

#include <cstdlib>
#include <new>

#include "app/CaptureApp.h"
#include "area/AreaMask.h"
#include "area/AreaPainting.h"
#include "area/DisplayPicture.h"
#include "capture/VideoCapture.h"
#include "detect/DetectionRun.h"
#include "platform/sound/PlaySound.h"
#include "platform/ui/ModalLoops.h"
#include "platform/ui/TimerSeam.h"
#include "settings/DetectorOptions.h"
#include "settings/DetectorSettings.h"

namespace testing_support {

void ResetProgramState() {
  // Stops any sound left playing by the previous test before the state is replaced.
  PlaySoundA(nullptr, nullptr, 0);
  // Destroyed and rebuilt in place, so the object keeps its address and releases what it held.
  videoCapture.~CVideoCapture();
  new (&videoCapture) CVideoCapture();
  detectorSettings = DetectorSettings{};
  detectorOptions = DetectorOptions{};
  captureOptions = CaptureOptions{};
  detectionRun = DetectionRun{};
  areaMask = AreaMask{};
  displayPicture.~DisplayPicture();
  new (&displayPicture) DisplayPicture();
  areaPainting.~AreaPainting();
  new (&areaPainting) AreaPainting();
  firstTickDone = false;
  ui::ClearQuitRequest();
}

ProgramFixture::ProgramFixture() {
  ui::UseManualTimers(true);
  ResetProgramState();
}

ProgramFixture::~ProgramFixture() {
  CloseMainWindow();
  ResetProgramState();
  ui::UseManualTimers(false);
}

VirtualCameraFixture::VirtualCameraFixture(const char* scene) { setenv("QUORVANE_VIRTUAL_CAMERA", scene, 1); }

VirtualCameraFixture::~VirtualCameraFixture() {
  // Closes the window while the variable is still set; the base destructor's second close then
  // finds no window and returns.
  CloseMainWindow();
  ResetProgramState();
  unsetenv("QUORVANE_VIRTUAL_CAMERA");
}

CMainDialog& ProgramFixture::OpenMainWindow() {
  mainWindow_ = std::make_unique<CMainDialog>();
  theApp.m_pMainWnd = mainWindow_.get();
  mainWindow_->Create(CMainDialog::IDD);
  return *mainWindow_;
}

// Without a window this is false too, so Ticks does nothing then.
bool ProgramFixture::Tick() { return mainWindow_ && ui::FireTimer(mainWindow_->GetSafeHwnd(), CMainDialog::kTimerId); }

void ProgramFixture::Ticks(int count) {
  for (int i = 0; i < count; ++i) Tick();
}

void ProgramFixture::CloseMainWindow() {
  if (!mainWindow_) return;
  mainWindow_->DestroyWindow();
  theApp.m_pMainWnd = nullptr;
  mainWindow_.reset();
}

}  // namespace testing_support
