#pragma once
// GStreamer is initialised once, by whichever platform piece needs it first.

namespace platform {
void EnsureGStreamer();
}
