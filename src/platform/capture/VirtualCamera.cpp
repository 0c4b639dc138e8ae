#include "platform/capture/VirtualCamera.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/GStreamer.h"
#include "platform/GstDiagnostics.h"
#include "platform/GstHandles.h"
#include "platform/ThreadHandOff.h"
#include "platform/capture/GstFramePipeline.h"
#include "platform/capture/GstPipelineBuilder.h"
#include "platform/capture/VirtualCameraDialogs.h"
#include "platform/capture/VirtualCameraScene.h"
#include "platform/ui/FramePlacement.h"

namespace capture {

using platform::GstBufferPtr;
using platform::GstCapsPtr;
using platform::GstElementPtr;

// The painted scene's frames, made on demand by the appsrc's streaming thread. The user-
// interface thread creates the feed before the pipeline starts and destroys it after the
// pipeline has stopped; while it runs, only the noise amplitude is changed from outside (the
// scene keeps it in an atomic).
struct VirtualSceneFeed {
  // Painted in BGRx, the frames' own format, so that the converter before the sink has nothing
  // to do; a sink that asked for another would still get it converted.
  VirtualSceneFeed(FrameSize size, SceneStory story, int noiseAmplitude, double startSeconds)
      : scene(size.width, size.height, story, noiseAmplitude, 4), startSeconds(startSeconds) {
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGRx, size.width, size.height);
    GST_VIDEO_INFO_FPS_N(&info) = VirtualCamera::kFramesPerSecond;
    GST_VIDEO_INFO_FPS_D(&info) = 1;
    caps.reset(gst_video_info_to_caps(&info));
    // A pool of frames returned by the sink, so that no buffer is allocated per frame.
    GstStructure* config = gst_buffer_pool_get_config(pool.get());
    gst_buffer_pool_config_set_params(config, caps.get(), static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)), 2, 0);
    poolReady = gst_buffer_pool_set_config(pool.get(), config) && gst_buffer_pool_set_active(pool.get(), TRUE);
    platform::HandOver(this);
  }
  ~VirtualSceneFeed() {
    platform::TakeOver(this);
    gst_buffer_pool_set_active(pool.get(), FALSE);
  }
  VirtualSceneFeed(const VirtualSceneFeed&) = delete;
  VirtualSceneFeed& operator=(const VirtualSceneFeed&) = delete;

  static void OnNeedData(GstAppSrc* source, guint, gpointer self) {
    const platform::StreamingCall call(self);
    static_cast<VirtualSceneFeed*>(self)->Push(source);
  }

  void Push(GstAppSrc* source) {
    GstBuffer* acquired = nullptr;
    if (gst_buffer_pool_acquire_buffer(pool.get(), &acquired, nullptr) != GST_FLOW_OK) return;
    platform::TakeOver(acquired);  // the last reader of its frame has let it go
    GstBufferPtr buffer(acquired);
    GstMapInfo map;
    if (!gst_buffer_map(buffer.get(), &map, GST_MAP_WRITE)) return;
    // Scene time is the frame's own time, so the object's passage keeps to the clock that
    // the sink plays the frames by, counted from Connect.
    const double seconds = startSeconds + static_cast<double>(frameNumber) / VirtualCamera::kFramesPerSecond;
    scene.Render(seconds, map.data, static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)));
    gst_buffer_unmap(buffer.get(), &map);
    GST_BUFFER_PTS(buffer.get()) = gst_util_uint64_scale_int(frameNumber, GST_SECOND, VirtualCamera::kFramesPerSecond);
    GST_BUFFER_DURATION(buffer.get()) = gst_util_uint64_scale_int(1, GST_SECOND, VirtualCamera::kFramesPerSecond);
    ++frameNumber;
    gst_app_src_push_buffer(source, buffer.release());
  }

  VirtualCameraScene scene;
  const double startSeconds;
  GstVideoInfo info;
  GstCapsPtr caps;
  std::unique_ptr<GstBufferPool, platform::GstObjectUnref> pool{gst_buffer_pool_new()};
  bool poolReady = false;
  std::uint64_t frameNumber = 0;  // streaming thread only
};

// The video file played as a camera, opened by the camera itself so that its pipeline reads a
// descriptor: a file source would open the path during the state change, on the user-
// interface thread, where a FIFO blocks it for as long as nobody writes.
class CameraFile {
 public:
  // Null, with a line on standard error, unless `path` names a regular file that opens.
  static std::unique_ptr<CameraFile> Open(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
      std::fprintf(stderr, "quorvane: camera file %s cannot be opened: %s\n", path.c_str(), std::strerror(errno));
      return nullptr;
    }
    if (!S_ISREG(status.st_mode)) return NotRegular(path);
    // O_NONBLOCK: should the path have become a FIFO since the stat, open still returns.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
      std::fprintf(stderr, "quorvane: camera file %s cannot be opened: %s\n", path.c_str(), std::strerror(errno));
      return nullptr;
    }
    std::unique_ptr<CameraFile> file(new CameraFile(descriptor));
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return NotRegular(path);
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return file;
  }
  ~CameraFile() { ::close(descriptor_); }
  CameraFile(const CameraFile&) = delete;
  CameraFile& operator=(const CameraFile&) = delete;

  int Descriptor() const { return descriptor_; }

 private:
  explicit CameraFile(int descriptor) : descriptor_(descriptor) {}

  static std::unique_ptr<CameraFile> NotRegular(const std::string& path) {
    std::fprintf(stderr, "quorvane: camera file %s is not a regular file\n", path.c_str());
    return nullptr;
  }

  const int descriptor_;
};

namespace {

constexpr const char* kName = "Quorvane Virtual Camera";

struct SceneChoice {
  VirtualScene scene;
  const char* keyword;
  const char* text;  // in the source dialog
};

constexpr SceneChoice kSceneChoices[] = {
    {VirtualScene::kScene, "scene", "scene: a room with an object passing every 10 s"},
    {VirtualScene::kStill, "still", "still: the same room without motion"},
    {VirtualScene::kBall, "ball", "ball: GStreamer's moving ball"},
    {VirtualScene::kLight, "light", "light: the room's light on for 2 s of every 4, the object passing in it"},
    {VirtualScene::kRamp, "ramp", "ramp: the room going 40 % darker and back over 8 s"},
    {VirtualScene::kSpecks, "specks", "specks: the room under flying specks, the object passing every 4 s"},
    {VirtualScene::kFile, "file", "file: "},
};

const SceneChoice& ChoiceOf(VirtualScene scene) {
  for (const SceneChoice& choice : kSceneChoices) {
    if (choice.scene == scene) return choice;
  }
  return kSceneChoices[0];
}

SceneStory StoryOf(VirtualScene scene) {
  switch (scene) {
    case VirtualScene::kScene: return SceneStory::kObject;
    case VirtualScene::kLight: return SceneStory::kLightSwitch;
    case VirtualScene::kRamp: return SceneStory::kLightRamp;
    case VirtualScene::kSpecks: return SceneStory::kSpecks;
    default: return SceneStory::kStill;
  }
}

// Each pipeline ends in a converter before the sink, so that it delivers whatever the sink asks;
// where the two agree the converter passes the frames on untouched.
GstElementPtr BuildScenePipeline(VirtualSceneFeed& feed) {
  GstPipelineBuilder builder("virtual-camera");
  if (!feed.poolReady) builder.Fail("no buffer pool for the scene");
  GstElement* source = builder.Add("appsrc");
  GstElement* convert = builder.Add("videoconvert");
  GstElement* sink = builder.Add("appsink", GstFramePipeline::kSinkName);
  if (builder.Link({source, convert, sink})) {
    g_object_set(source, "caps", feed.caps.get(), "format", GST_FORMAT_TIME, nullptr);
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &VirtualSceneFeed::OnNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, &feed, nullptr);
  }
  return builder.Finish();
}

GstElementPtr BuildBallPipeline(FrameSize size) {
  GstPipelineBuilder builder("virtual-camera");
  GstElement* source = builder.Add("videotestsrc");
  GstElement* filter = builder.Add("capsfilter");
  GstElement* convert = builder.Add("videoconvert");
  GstElement* sink = builder.Add("appsink", GstFramePipeline::kSinkName);
  if (builder.Link({source, filter, convert, sink})) {
    g_object_set(source, "is-live", TRUE, nullptr);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
    const GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, size.width, "height", G_TYPE_INT,
                                              size.height, "framerate", GST_TYPE_FRACTION,
                                              VirtualCamera::kFramesPerSecond, 1, nullptr));
    g_object_set(filter, "caps", caps.get(), nullptr);
  }
  return builder.Finish();
}

GstElementPtr BuildFilePipeline(const CameraFile& file) {
  GstPipelineBuilder builder("virtual-camera");
  GstElement* source = builder.Add("fdsrc");
  GstElement* decoder = builder.Add("decodebin");
  GstElement* convert = builder.Add("videoconvert");
  GstElement* sink = builder.Add("appsink", GstFramePipeline::kSinkName);
  if (builder.Link({source, decoder}) && builder.Link({convert, sink})) {
    g_object_set(source, "fd", file.Descriptor(), nullptr);
    LinkVideoPadsTo(decoder, convert);
  }
  return builder.Finish();
}

}  // namespace

VirtualCameraSetting ParseVirtualCameraSetting(const std::string& value) {
  if (value == "still") return {VirtualScene::kStill, {}};
  if (value == "ball") return {VirtualScene::kBall, {}};
  if (value == "light") return {VirtualScene::kLight, {}};
  if (value == "ramp") return {VirtualScene::kRamp, {}};
  if (value == "specks") return {VirtualScene::kSpecks, {}};
  if (value.rfind("file:", 0) == 0) return {VirtualScene::kFile, value.substr(5)};
  return {VirtualScene::kScene, {}};
}

VirtualCamera::VirtualCamera(const std::string& setting)
    : setting_(ParseVirtualCameraSetting(setting)), filePath_(setting_.filePath) {}

VirtualCamera::~VirtualCamera() { Disconnect(); }

bool VirtualCamera::Connect() {
  if (connected_) return true;
  platform::EnsureGStreamer();
  connectTime_ = std::chrono::steady_clock::now();
  connected_ = StartPipeline();
  return connected_;
}

void VirtualCamera::Disconnect() {
  StopPipeline();
  connected_ = false;
}

bool VirtualCamera::StartPipeline() {
  const double sinceConnect = std::chrono::duration<double>(std::chrono::steady_clock::now() - connectTime_).count();
  GstElementPtr pipeline;
  switch (setting_.scene) {
    case VirtualScene::kScene:
    case VirtualScene::kStill:
    case VirtualScene::kLight:
    case VirtualScene::kRamp:
    case VirtualScene::kSpecks:
      feed_ = std::make_unique<VirtualSceneFeed>(chosenSize_, StoryOf(setting_.scene), noiseAmplitude_, sinceConnect);
      pipeline = BuildScenePipeline(*feed_);
      break;
    case VirtualScene::kBall:
      pipeline = BuildBallPipeline(chosenSize_);
      break;
    case VirtualScene::kFile:
      file_ = CameraFile::Open(setting_.filePath);
      if (file_) pipeline = BuildFilePipeline(*file_);
      break;
  }
  if (!stream_.Start(std::move(pipeline), setting_.scene == VirtualScene::kFile)) {
    StopPipeline();
    return false;
  }
  GST_CAT_INFO(quorvane_debug, "virtual camera (%s) connected", ChoiceOf(setting_.scene).keyword);
  return true;
}

void VirtualCamera::StopPipeline() {
  stream_.Stop();
  feed_.reset();
  file_.reset();
}

void VirtualCamera::Restart() {
  StopPipeline();
  connected_ = StartPipeline();
}

bool VirtualCamera::GetName(std::string& name) const {
  name = kName;
  return true;
}

bool VirtualCamera::GetVersion(std::string& version) const {
  version = std::string("1.0 (") + ChoiceOf(setting_.scene).keyword + ")";
  return true;
}

bool VirtualCamera::GetCaps(CAPDRIVERCAPS& caps) const {
  caps.fHasOverlay = FALSE;
  caps.fHasDlgVideoSource = TRUE;
  caps.fHasDlgVideoFormat = TRUE;
  caps.fHasDlgVideoDisplay = FALSE;
  caps.fCaptureInitialized = connected_ ? TRUE : FALSE;
  caps.fDriverSuppliesPalettes = FALSE;
  return true;
}

FrameSize VirtualCamera::GetVideoSize() const { return stream_.VideoSize(); }

std::shared_ptr<const Frame> VirtualCamera::LatestFrame() const { return stream_.LatestFrame(); }

bool VirtualCamera::SetFrameListener(FrameListener* listener) {
  stream_.SetFrameListener(listener);
  return true;
}

bool VirtualCamera::ShowSourceDialog(QWidget* parent) {
  std::vector<VirtualCameraSetting> settings;
  std::vector<std::string> texts;
  for (const SceneChoice& choice : kSceneChoices) {
    if (choice.scene == VirtualScene::kFile) {
      if (filePath_.empty()) continue;
      settings.push_back({choice.scene, filePath_});
      texts.push_back(choice.text + filePath_);
    } else {
      settings.push_back({choice.scene, {}});
      texts.push_back(choice.text);
    }
  }
  int current = 0;
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (settings[i] == setting_) current = static_cast<int>(i);
  }

  VirtualCameraSourceDialog dialog(parent, texts, current, noiseAmplitude_);
  ui::CentreOverOwner(dialog);
  if (dialog.exec() != QDialog::Accepted) return true;
  noiseAmplitude_ = dialog.ChosenNoise();
  if (feed_) feed_->scene.SetNoiseAmplitude(noiseAmplitude_);
  const int chosen = dialog.ChosenScene();
  if (chosen >= 0 && chosen < static_cast<int>(settings.size()) && !(settings[chosen] == setting_)) {
    setting_ = settings[chosen];
    if (connected_) Restart();
  }
  return true;
}

bool VirtualCamera::ShowFormatDialog(QWidget* parent) {
  // A file plays at its own size, which is then the only choice.
  const bool fromFile = setting_.scene == VirtualScene::kFile;
  std::vector<FrameSize> sizes;
  if (!fromFile) {
    sizes.assign(std::begin(kSizes), std::end(kSizes));
  } else if (connected_) {
    sizes.push_back(GetVideoSize());
  }
  VirtualCameraFormatDialog dialog(parent, sizes, fromFile ? GetVideoSize() : chosenSize_);
  ui::CentreOverOwner(dialog);
  if (dialog.exec() != QDialog::Accepted || fromFile) return true;
  const std::optional<FrameSize> chosen = dialog.ChosenSize();
  if (chosen && !(*chosen == chosenSize_)) {
    chosenSize_ = *chosen;
    if (connected_) Restart();
  }
  return true;
}

bool VirtualCamera::ShowDisplayDialog(QWidget*) { return false; }

}  // namespace capture
