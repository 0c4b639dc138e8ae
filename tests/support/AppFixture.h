#pragma once
// A whole program in a test: fresh global objects, the scripted desktop, manual ticks and a
// temporary working directory. The main window is made modeless so that the test drives it
// tick by tick. AppFixture runs it against the recording fake driver, VirtualCameraFixture
// against the real drivers with the virtual camera first.

#include <gtest/gtest.h>

#include <memory>

#include "app/MainDialog.h"
#include "support/FakeCaptureDevices.h"
#include "support/ScriptedDesktop.h"
#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace testing_support {

class ProgramFixture : public ::testing::Test {
 protected:
  ProgramFixture();
  ~ProgramFixture() override;

  // Makes the main window (dialog 102), as the program's start does.
  CMainDialog& OpenMainWindow();
  // One tick of the main window's timer; false when the timer is not running.
  bool Tick();
  void Ticks(int count);
  // Destroys the main window, as closing it does.
  void CloseMainWindow();
  BOOL Enabled(int control) const { return mainWindow_->Control(control).IsWindowEnabled(); }
  CString Text(int control) const { return mainWindow_->Control(control).GetWindowText(); }

  TemporaryWorkingDirectory directory;
  ScriptedDesktop desktop;
  std::unique_ptr<CMainDialog> mainWindow_;
};

class AppFixture : public ProgramFixture {
 protected:
  FakeCaptureDevices devices;
};

class VirtualCameraFixture : public ProgramFixture {
 protected:
  explicit VirtualCameraFixture(const char* scene = "scene");
  ~VirtualCameraFixture() override;
};

// Puts every global object of the program back to its state at program load.
void ResetProgramState();

}  // namespace testing_support
