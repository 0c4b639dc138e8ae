#pragma once
// What a camera driver runs: its current pipeline (restarted on a new format or scene), the
// newest frame from it, and the frame listener that every pipeline it starts is given. Both
// camera drivers hold one, so that starting, failing and handing out frames work alike.
// User-interface thread only, but for MarkFailed.

#include <memory>

#include "platform/GstHandles.h"
#include "platform/capture/Frame.h"

namespace capture {

class FrameListener;
class GstFramePipeline;

class CameraStream {
 public:
  CameraStream();
  ~CameraStream();
  CameraStream(const CameraStream&) = delete;
  CameraStream& operator=(const CameraStream&) = delete;

  // Stops the running pipeline and starts `pipeline` (see GstFramePipeline::Start); false,
  // with nothing running, when it does not start or `pipeline` is null.
  bool Start(platform::GstElementPtr pipeline, bool loop);
  void Stop();

  // Started and not failed since.
  bool Running() const;
  // Null while nothing runs or after a fault.
  std::shared_ptr<const Frame> LatestFrame() const;
  // The size agreed when the pipeline started; 0 x 0 while nothing runs.
  FrameSize VideoSize() const;
  // Given to this pipeline and every later one.
  void SetFrameListener(FrameListener* listener);
  // The running pipeline, to look at its elements; null while nothing runs.
  GstElement* Pipeline() const;
  // For a source that is gone without a word on the bus: the frames stop. Any thread, as long
  // as the pipeline is not stopped or started meanwhile.
  void MarkFailed();

 private:
  FrameListener* listener_ = nullptr;
  std::unique_ptr<GstFramePipeline> pipeline_;
};

}  // namespace capture
