#pragma once
// Choosing a file for one of the 200-character name buffers.

#include "platform/WindowsTypes.h"
#include "settings/NameBuffer.h"

class CWnd;

// Runs the framework's file dialog (open or save form) with the name as its initial file name
// and only OFN_HIDEREADONLY: no question before an existing file is named, no test that it
// exists. On a confirmed choice the working directory is set back to what it was, so that the
// work files stay where they are, and the full path goes into the name, cut to 199
// characters. False, with nothing changed, when the user cancels.
bool ChooseFileName(char (&name)[kNameBufferSize], BOOL openFileDialog, const char* defaultExtension,
                    const char* filter, CWnd* owner);
