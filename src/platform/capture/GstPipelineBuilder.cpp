/*
 * Builds a GStreamer pipeline step by step: Add puts elements in, Link joins them in order, and
 * Finish hands over the result. A failed step records its reason through Fail, so a caller may
 * carry on with null elements and check once, in Finish.
 */
#include "platform/capture/GstPipelineBuilder.h"

#include <cstdio>

#include "platform/GstDiagnostics.h"

namespace capture {

GstPipelineBuilder::GstPipelineBuilder(const char* pipelineName)
    : pipeline_(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(pipelineName)))) {}

GstElement* GstPipelineBuilder::Add(const char* factory, const char* name) {
  return Add(gst_element_factory_make(factory, name), factory);
}

GstElement* GstPipelineBuilder::Add(GstElement* element, const char* what) {
  if (element == nullptr) {
    Fail(std::string("no element ") + what);
    return nullptr;
  }
  gst_bin_add(GST_BIN(pipeline_.get()), element);
  return element;
}

bool GstPipelineBuilder::Link(std::initializer_list<GstElement*> row) {
  GstElement* previous = nullptr;
  for (GstElement* element : row) {
    if (element == nullptr) {
      Fail("an element to link is missing");
      return false;
    }
    if (previous != nullptr && !gst_element_link(previous, element)) {
      Fail(std::string("cannot link ") + GST_ELEMENT_NAME(previous) + " to " + GST_ELEMENT_NAME(element));
      return false;
    }
    previous = element;
  }
  return true;
}

void GstPipelineBuilder::Fail(const std::string& reason) {
  // A null from Add makes a later Link fail too; its vaguer reason must not replace the name of
  // the missing element.
  if (failure_.empty()) failure_ = reason;
}

platform::GstElementPtr GstPipelineBuilder::Finish() {
  if (Ok()) {
    GST_CAT_DEBUG(quorvane_debug, "pipeline %s built", GST_ELEMENT_NAME(pipeline_.get()));
    // The move leaves pipeline_ null, so Finish must be the last call that uses the pipeline.
    return std::move(pipeline_);
  }
  std::fprintf(stderr, "quorvane: pipeline %s not built: %s\n", GST_ELEMENT_NAME(pipeline_.get()), failure_.c_str());
  pipeline_.reset();
  return nullptr;
}

}  // namespace capture
