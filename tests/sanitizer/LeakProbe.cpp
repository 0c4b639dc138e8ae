// A program of a sanitized build that starts what Quorvane starts (Qt's widgets and GStreamer
// with the plugins of its pipelines, libav's among them) and then leaks a block of its own, or none.
// Usage: quorvane_leak_probe none|new|g_malloc
#include <gst/gst.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Kept out of reach of the optimiser, so that the leaked block is really allocated and dropped.
[[gnu::noinline]] void Drop(void* block) { std::printf("dropped %p\n", block); }

// The plugins Quorvane's pipelines take, and the desktop's decoders (libav's first), loaded as a
// camera file's decoder search loads them; those not installed are left out.
void LoadThePipelinesPlugins() {
  for (const char* name : {"coreelements", "app", "videotestsrc", "audiotestsrc", "videoconvertscale", "playback",
                           "avi", "jpeg", "wavparse", "libav", "x264", "videoparsersbad", "v4l2codecs"}) {
    if (GstPlugin* loaded = gst_plugin_load_by_name(name)) gst_object_unref(loaded);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane_leak_probe none|new|g_malloc\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int applicationArguments = 1;
  QApplication application(applicationArguments, argv);
  gst_init(nullptr, nullptr);
  LoadThePipelinesPlugins();
  if (std::strcmp(argv[1], "new") == 0) Drop(new char[4321]);
  else if (std::strcmp(argv[1], "g_malloc") == 0) Drop(g_malloc(4322));
  else if (std::strcmp(argv[1], "none") != 0) return 2;
  return 0;
}
