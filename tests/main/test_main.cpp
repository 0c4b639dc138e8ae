// Every test program runs with a QApplication on Qt's offscreen platform, so that windows
// and dialogs are real widgets without a display.
#include <QApplication>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// A desktop's session bus must not change what the tests see: neither the test programs nor
// the programs they start reach one, nor does libdbus start one for a display (dbus-x11), nor
// does Qt turn accessibility on (any value of QT_LINUX_ACCESSIBILITY_ALWAYS_ON does, even 0).
// Tests that need a bus start their own and point this variable at it.
void LeaveTheSessionBusOut() {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null/no-session-bus", 1);
  unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
  unsetenv("AT_SPI_BUS_ADDRESS");
}

}  // namespace

int main(int argc, char** argv) {
  LeaveTheSessionBusOut();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
