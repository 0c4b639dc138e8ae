#pragma once
// Makes a pipeline's elements and links them, remembering the first failure (a missing
// plugin, a link that caps refuse) so that a builder checks once at the end instead of after
// every step. The failure leaves one line on standard error naming what was missing.

#include <gst/gst.h>

#include <initializer_list>
#include <string>

#include "platform/GstHandles.h"

namespace capture {

class GstPipelineBuilder {
 public:
  explicit GstPipelineBuilder(const char* pipelineName);
  GstPipelineBuilder(const GstPipelineBuilder&) = delete;
  GstPipelineBuilder& operator=(const GstPipelineBuilder&) = delete;

  GstElement* Pipeline() const { return pipeline_.get(); }

  // A new element of `factory` in the pipeline; null when its plugin is missing.
  GstElement* Add(const char* factory, const char* name = nullptr);
  // Takes over `element` (floating or a full reference) into the pipeline; null stays null and
  // counts as a failure named by `what`.
  GstElement* Add(GstElement* element, const char* what);
  // Links each element to the next; null elements fail the build.
  bool Link(std::initializer_list<GstElement*> row);
  // Marks the build failed for a reason of the caller's.
  void Fail(const std::string& reason);

  bool Ok() const { return failure_.empty(); }
  // The pipeline, or null (and the line on standard error) when any step failed.
  platform::GstElementPtr Finish();

 private:
  platform::GstElementPtr pipeline_;
  std::string failure_;
};

}  // namespace capture
