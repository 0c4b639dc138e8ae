// The program's global objects that need an order: the application object is made before
// the capture wrapper and destroyed after it, so the wrapper's shutdown runs first at exit.
#include "app/CaptureApp.h"
#include "capture/VideoCapture.h"

CCaptureApp theApp;
CVideoCapture videoCapture;
