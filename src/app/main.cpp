#include "capture/VideoCapture.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv) {
  const int exitCode = ui::RunApplication(argc, argv);
  // The desktop toolkit's own static data is gone once main() returns, so the capture wrapper
  // closes its windows here rather than in its destructor.
  videoCapture.Shutdown();
  return exitCode;
}
