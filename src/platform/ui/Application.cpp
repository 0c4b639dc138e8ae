#include "platform/ui/Application.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Memory.h"
#include "platform/ui/FocusRingStyle.h"
#include "platform/ui/ModalLoops.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowAccess.h"

namespace {

CWinApp* application = nullptr;
int signalPipe[2] = {-1, -1};

QWidget* mainWidget() {
  CWnd* mainWindow = AfxGetMainWnd();
  return mainWindow ? mainWindow->widget() : nullptr;
}

// The interrupted code may be about to read errno.
void OnTerminationSignal(int) {
  const int interruptedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = interruptedErrno;
}

// SIGTERM, SIGINT and SIGHUP (the terminal closed) close the main window exactly as its close
// box does, from the event loop. SIGQUIT keeps its core dump.
void CloseMainWindowOnSignals() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char buffer[16];
    while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    // Open message boxes and dialogs are cancelled first, so that the main window's own
    // close is not held up by a nested loop waiting for a user who is not there.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(window);
      if (dialog && dialog->isVisible() && dialog->isModal() && window != mainWidget()) dialog->reject();
    }
    if (CWnd* mainWindow = AfxGetMainWnd()) mainWindow->PostClose();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// Qt ends the process with exit() from its event handling when the connection to the X server
// breaks; the main window, still open, is told before the program's objects are destroyed.
void EndSessionOfAnOpenMainWindow() {
  if (CWnd* mainWindow = AfxGetMainWnd()) WindowAccess::EndSession(*mainWindow);
}

}  // namespace

CWinApp::CWinApp() { application = this; }

CWinApp::~CWinApp() {
  if (application == this) application = nullptr;
}

CWinApp* AfxGetApp() { return application; }

CWnd* AfxGetMainWnd() { return application ? application->m_pMainWnd : nullptr; }

namespace ui {

int RunApplication(int argc, char** argv) {
  platform::KeepFreedMemoryForReuse();
  // The desktop connection outlives main(): the program's static objects still close their
  // windows when they are destroyed at exit.
  static int argumentCount = argc;
  static QApplication* desktop = new QApplication(argumentCount, argv);
  QApplication::setStyle(new FocusRingStyle);
  desktop->setQuitOnLastWindowClosed(false);
  CloseMainWindowOnSignals();
  // Registered after the program's global objects were made, so it runs before they go.
  std::atexit(EndSessionOfAnOpenMainWindow);
  if (application) application->InitInstance();
  return QuitRequest().value_or(0);
}

}  // namespace ui
