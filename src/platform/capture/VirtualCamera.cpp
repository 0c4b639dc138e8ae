#include "platform/capture/VirtualCamera.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <iterator>
#include <vector>

#include "platform/GStreamer.h"
#include "platform/capture/GstFramePipeline.h"
#include "platform/capture/VirtualCameraDialogs.h"
#include "platform/capture/VirtualCameraScene.h"
#include "platform/ui/FramePlacement.h"

namespace capture {

// The painted scene's frames, made on demand by the appsrc's streaming thread. The user-
// interface thread creates the feed before the pipeline starts and destroys it after the
// pipeline has stopped; while it runs, only the noise amplitude is changed from outside (the
// scene keeps it in an atomic).
struct VirtualSceneFeed {
  VirtualSceneFeed(FrameSize size, bool withObject, int noiseAmplitude, double startSeconds)
      : scene(size.width, size.height, withObject, noiseAmplitude), startSeconds(startSeconds) {
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGR, size.width, size.height);
    GST_VIDEO_INFO_FPS_N(&info) = VirtualCamera::kFramesPerSecond;
    GST_VIDEO_INFO_FPS_D(&info) = 1;
    caps = gst_video_info_to_caps(&info);
    // A pool of frames returned by the sink, so that no buffer is allocated per frame.
    pool = gst_buffer_pool_new();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(GST_VIDEO_INFO_SIZE(&info)), 2, 0);
    poolReady = gst_buffer_pool_set_config(pool, config) && gst_buffer_pool_set_active(pool, TRUE);
  }
  ~VirtualSceneFeed() {
    gst_buffer_pool_set_active(pool, FALSE);
    gst_object_unref(pool);
    gst_caps_unref(caps);
  }
  VirtualSceneFeed(const VirtualSceneFeed&) = delete;
  VirtualSceneFeed& operator=(const VirtualSceneFeed&) = delete;

  static void OnNeedData(GstAppSrc* source, guint, gpointer self) {
    static_cast<VirtualSceneFeed*>(self)->Push(source);
  }

  void Push(GstAppSrc* source) {
    GstBuffer* buffer = nullptr;
    if (gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr) != GST_FLOW_OK) return;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
      gst_buffer_unref(buffer);
      return;
    }
    // Scene time is the frame's own time, so the object's passage keeps to the clock that
    // the sink plays the frames by, counted from Connect.
    const double seconds = startSeconds + static_cast<double>(frameNumber) / VirtualCamera::kFramesPerSecond;
    scene.Render(seconds, map.data, static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)));
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int(frameNumber, GST_SECOND, VirtualCamera::kFramesPerSecond);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(1, GST_SECOND, VirtualCamera::kFramesPerSecond);
    ++frameNumber;
    gst_app_src_push_buffer(source, buffer);
  }

  VirtualCameraScene scene;
  const double startSeconds;
  GstVideoInfo info;
  GstCaps* caps = nullptr;
  GstBufferPool* pool = nullptr;
  bool poolReady = false;
  std::uint64_t frameNumber = 0;  // streaming thread only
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
    {VirtualScene::kFile, "file", "file: "},
};

const SceneChoice& ChoiceOf(VirtualScene scene) {
  for (const SceneChoice& choice : kSceneChoices) {
    if (choice.scene == scene) return choice;
  }
  return kSceneChoices[0];
}

// Adds a new element to `bin`; null when its plugin is missing.
GstElement* AddElement(GstElement* bin, const char* factory, const char* name = nullptr) {
  GstElement* element = gst_element_factory_make(factory, name);
  if (element != nullptr) gst_bin_add(GST_BIN(bin), element);
  return element;
}

GstElement* FinishedOrNull(GstElement* pipeline, bool built) {
  if (built) return pipeline;
  gst_object_unref(pipeline);
  return nullptr;
}

GstElement* NewPipeline() { return GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new("virtual-camera"))); }

GstElement* BuildScenePipeline(VirtualSceneFeed& feed) {
  if (!feed.poolReady) return nullptr;
  GstElement* pipeline = NewPipeline();
  GstElement* source = AddElement(pipeline, "appsrc");
  GstElement* convert = AddElement(pipeline, "videoconvert");
  GstElement* sink = AddElement(pipeline, "appsink", GstFramePipeline::kSinkName);
  if (source == nullptr || convert == nullptr || sink == nullptr) return FinishedOrNull(pipeline, false);
  g_object_set(source, "caps", feed.caps, "format", GST_FORMAT_TIME, nullptr);
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = &VirtualSceneFeed::OnNeedData;
  gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, &feed, nullptr);
  return FinishedOrNull(pipeline, gst_element_link_many(source, convert, sink, nullptr));
}

GstElement* BuildBallPipeline(FrameSize size) {
  GstElement* pipeline = NewPipeline();
  GstElement* source = AddElement(pipeline, "videotestsrc");
  GstElement* filter = AddElement(pipeline, "capsfilter");
  GstElement* sink = AddElement(pipeline, "appsink", GstFramePipeline::kSinkName);
  if (source == nullptr || filter == nullptr || sink == nullptr) return FinishedOrNull(pipeline, false);
  g_object_set(source, "is-live", TRUE, nullptr);
  gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                      size.width, "height", G_TYPE_INT, size.height, "framerate",
                                      GST_TYPE_FRACTION, VirtualCamera::kFramesPerSecond, 1, nullptr);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  return FinishedOrNull(pipeline, gst_element_link_many(source, filter, sink, nullptr));
}

GstElement* BuildFilePipeline(const std::string& path) {
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  if (uri == nullptr) return nullptr;
  GstElement* pipeline = NewPipeline();
  GstElement* decoder = AddElement(pipeline, "uridecodebin");
  GstElement* convert = AddElement(pipeline, "videoconvert");
  GstElement* sink = AddElement(pipeline, "appsink", GstFramePipeline::kSinkName);
  const bool built = decoder != nullptr && convert != nullptr && sink != nullptr && gst_element_link(convert, sink);
  if (built) {
    g_object_set(decoder, "uri", uri, nullptr);
    LinkVideoPadsTo(decoder, convert);
  }
  g_free(uri);
  return FinishedOrNull(pipeline, built);
}

}  // namespace

VirtualCameraSetting ParseVirtualCameraSetting(const std::string& value) {
  if (value == "still") return {VirtualScene::kStill, {}};
  if (value == "ball") return {VirtualScene::kBall, {}};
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
  GstElement* pipeline = nullptr;
  switch (setting_.scene) {
    case VirtualScene::kScene:
    case VirtualScene::kStill:
      feed_ = std::make_unique<VirtualSceneFeed>(chosenSize_, setting_.scene == VirtualScene::kScene, noiseAmplitude_,
                                          sinceConnect);
      pipeline = BuildScenePipeline(*feed_);
      break;
    case VirtualScene::kBall:
      pipeline = BuildBallPipeline(chosenSize_);
      break;
    case VirtualScene::kFile:
      pipeline = BuildFilePipeline(setting_.filePath);
      break;
  }
  if (pipeline != nullptr) pipeline_ = GstFramePipeline::Start(pipeline, setting_.scene == VirtualScene::kFile);
  if (!pipeline_) {
    feed_.reset();
    return false;
  }
  pipeline_->SetFrameListener(listener_);
  return true;
}

void VirtualCamera::StopPipeline() {
  pipeline_.reset();
  feed_.reset();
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

FrameSize VirtualCamera::GetVideoSize() const { return pipeline_ ? pipeline_->VideoSize() : FrameSize{}; }

std::shared_ptr<const Frame> VirtualCamera::LatestFrame() const {
  return pipeline_ ? pipeline_->LatestFrame() : nullptr;
}

bool VirtualCamera::SetFrameListener(FrameListener* listener) {
  listener_ = listener;
  if (pipeline_) pipeline_->SetFrameListener(listener);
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
