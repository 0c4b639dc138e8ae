/*
 * Owns at most one running pipeline, plus the listener that outlasts it: queries are passed to the
 * pipeline, or answer null, false or a zero size without one.
 */
#include "platform/capture/CameraStream.h"

#include "platform/capture/GstFramePipeline.h"

namespace capture {

CameraStream::CameraStream() = default;

// Defined here because deleting the pipeline needs the complete GstFramePipeline.
CameraStream::~CameraStream() = default;

bool CameraStream::Start(platform::GstElementPtr pipeline, bool loop) {
  // Stopped before the new one starts, so that two pipelines never run side by side.
  Stop();
  if (!pipeline) return false;
  pipeline_ = GstFramePipeline::Start(std::move(pipeline), loop);
  if (!pipeline_) return false;
  pipeline_->SetFrameListener(listener_);
  return true;
}

void CameraStream::Stop() { pipeline_.reset(); }

bool CameraStream::Running() const { return pipeline_ && !pipeline_->Failed(); }

std::shared_ptr<const Frame> CameraStream::LatestFrame() const {
  return pipeline_ ? pipeline_->LatestFrame() : nullptr;
}

FrameSize CameraStream::VideoSize() const { return pipeline_ ? pipeline_->VideoSize() : FrameSize{}; }

void CameraStream::SetFrameListener(FrameListener* listener) {
  listener_ = listener;
  if (pipeline_) pipeline_->SetFrameListener(listener);
}

GstElement* CameraStream::Pipeline() const { return pipeline_ ? pipeline_->Pipeline() : nullptr; }

void CameraStream::MarkFailed() {
  if (pipeline_) pipeline_->MarkFailed();
}

}  // namespace capture
