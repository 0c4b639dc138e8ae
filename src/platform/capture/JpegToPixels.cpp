/*
 * Turns JPEG buffers into BGRx or BGR video frames inside a GstBaseTransform element. During
 * negotiation TransformCaps maps one side's caps to the other's, and SetCaps stores the agreed
 * output layout in `out`. For each buffer the base class then gets the output size from
 * TransformSize and calls Transform, which maps both buffers and lets Decode write the rows
 * straight into the output. A failed decode comes back as a text, becomes a warning on the bus and
 * costs just that frame.
 */
#include "platform/capture/JpegToPixels.h"

#include <gst/base/gstbasetransform.h>
#include <gst/video/video.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include "platform/GstHandles.h"
#include "platform/capture/VideoLimits.h"

namespace capture {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return; it jumps back to
// the decode, which then drops the frame.
struct DecodeErrors {
  // Must stay the first member: OnFatal casts libjpeg's pointer to the manager back to the whole
  // struct.
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void OnFatal(j_common_ptr decoder) {
  auto* errors = reinterpret_cast<DecodeErrors*>(decoder->err);
  // The text is put into the caller's struct before the jump, so it outlives Decode, which returns
  // a pointer to it.
  errors->manager.format_message(decoder, errors->message);
  std::longjmp(errors->back, 1);
}

// Doing nothing here lets a picture with damage that libjpeg can patch over count as decoded.
void OnWarning(j_common_ptr, int) {}

// Decodes `jpeg` into `pixels` (rows `stride` bytes apart) when its picture is `width` x
// `height`; else an error text. Plain C inside: nothing with a destructor may lie between the
// setjmp and the jump.
const char* Decode(const guint8* jpeg, gsize size, int width, int height, J_COLOR_SPACE space, guint8* pixels,
                   int stride, DecodeErrors& errors) {
  jpeg_decompress_struct decoder;
  // This fills in every handler, so the two replacements must come after it.
  decoder.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnFatal;
  errors.manager.emit_message = OnWarning;
  // Set before the first call that can fail; OnFatal lands here with 1, and the decoder is
  // released on this path too.
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_decompress(&decoder);
    return errors.message;
  }
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, jpeg, static_cast<unsigned long>(size));
  jpeg_read_header(&decoder, TRUE);
  // The output buffer was sized from the caps, so this must come before any row is written: a
  // picture of 1088 rows under caps of 1080 would run 8 rows past the end.
  if (static_cast<int>(decoder.image_width) != width || static_cast<int>(decoder.image_height) != height) {
    jpeg_destroy_decompress(&decoder);
    return "picture size differs from the caps";
  }
  // jpeg_read_header sets a default colour space, so the choice has to follow it and precede the
  // start.
  decoder.out_color_space = space;
  jpeg_start_decompress(&decoder);
  while (decoder.output_scanline < decoder.output_height) {
    // The offset is computed in gsize, not int. With a stride of 7680, row 1079 starts at byte
    // 8286720.
    JSAMPROW row = pixels + static_cast<gsize>(decoder.output_scanline) * stride;
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return nullptr;
}

}  // namespace
}  // namespace capture

// The element: image/jpeg in, video/x-raw BGRx or BGR out, at the same size and rate.
struct QuorvaneJpegToPixels {
  // GObject's casts need the parent instance first.
  GstBaseTransform parent;
  // Written by SetCaps and read by Transform for each frame.
  GstVideoInfo out;  // streaming thread
};
struct QuorvaneJpegToPixelsClass {
  GstBaseTransformClass parent_class;
};
// Defines quorvane_jpeg_to_pixels_get_type and expects the class_init and init functions below
// under exactly these names.
G_DEFINE_TYPE(QuorvaneJpegToPixels, quorvane_jpeg_to_pixels, GST_TYPE_BASE_TRANSFORM)

namespace {

GstStaticPadTemplate kSinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("image/jpeg"));
GstStaticPadTemplate kSourceTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ BGRx, BGR }")));

// The same size and rate in the other kind of caps; the format is left to negotiation.
GstCaps* TransformCaps(GstBaseTransform*, GstPadDirection direction, GstCaps* caps, GstCaps* filter) {
  GstCaps* result = gst_caps_new_empty();
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    GstStructure* structure = gst_structure_copy(gst_caps_get_structure(caps, i));
    // These fields describe only one kind of caps or may differ between the two; carried over,
    // they could make the intersection with the neighbour's caps empty.
    gst_structure_remove_fields(structure, "format", "colorimetry", "chroma-site", "interlace-mode",
                                "pixel-aspect-ratio", "multiview-mode", "multiview-flags", "sof-marker",
                                "parsed", nullptr);
    // `direction` names the pad that `caps` belongs to, so JPEG caps of 1280x720 at 30/1 become
    // raw caps of that size and rate, with BGRx preferred to BGR.
    if (direction == GST_PAD_SINK) {
      gst_structure_set_name(structure, "video/x-raw");
      GValue formats = G_VALUE_INIT;
      GValue format = G_VALUE_INIT;
      gst_value_list_init(&formats, 2);
      g_value_init(&format, G_TYPE_STRING);
      for (const char* name : {"BGRx", "BGR"}) {
        g_value_set_string(&format, name);
        gst_value_list_append_value(&formats, &format);
      }
      // The structure takes the list over, so only `format` is left to unset.
      gst_structure_take_value(structure, "format", &formats);
      g_value_unset(&format);
    } else {
      gst_structure_set_name(structure, "image/jpeg");
    }
    // Merging takes the structure over and drops one already covered: BGRx and BGR caps of one
    // size give a single image/jpeg entry.
    result = gst_caps_merge_structure(result, structure);
  }
  if (filter == nullptr) return result;
  const platform::GstCapsPtr all(result);
  // The filter goes first so that its order of preference is kept.
  return gst_caps_intersect_full(filter, all.get(), GST_CAPS_INTERSECT_FIRST);
}

gboolean SetCaps(GstBaseTransform* transform, GstCaps*, GstCaps* outcaps) {
  auto* self = reinterpret_cast<QuorvaneJpegToPixels*>(transform);
  if (!gst_video_info_from_caps(&self->out, outcaps)) return FALSE;
  // An empty text means the size is accepted; refusing it here fails negotiation before a frame is
  // decoded.
  return capture::VideoLimitProblem(GST_VIDEO_INFO_WIDTH(&self->out), GST_VIDEO_INFO_HEIGHT(&self->out), 0, 1)
      .empty();
}

gboolean GetUnitSize(GstBaseTransform*, GstCaps* caps, gsize* size) {
  GstVideoInfo info;
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  if (gst_structure_has_name(structure, "image/jpeg")) {
    *size = 1;  // any: a JPEG's size is its own
    return TRUE;
  }
  if (!gst_video_info_from_caps(&info, caps)) return FALSE;
  *size = GST_VIDEO_INFO_SIZE(&info);
  return TRUE;
}

gboolean TransformSize(GstBaseTransform* transform, GstPadDirection direction, GstCaps*, gsize, GstCaps* othercaps,
                       gsize* othersize) {
  // Only the way from JPEG to pixels is supported. The output size comes from the caps alone:
  // 1280x720 BGRx takes 3686400 bytes however long the JPEG is.
  if (direction != GST_PAD_SINK) return FALSE;
  return GetUnitSize(transform, othercaps, othersize);
}

GstFlowReturn Transform(GstBaseTransform* transform, GstBuffer* input, GstBuffer* output) {
  auto* self = reinterpret_cast<QuorvaneJpegToPixels*>(transform);
  GstMapInfo jpeg;
  // Dropped means that no output is pushed for this buffer while the stream goes on; an error
  // result would stop it.
  if (!gst_buffer_map(input, &jpeg, GST_MAP_READ)) return GST_BASE_TRANSFORM_FLOW_DROPPED;
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &self->out, output, GST_MAP_WRITE)) {
    gst_buffer_unmap(input, &jpeg);
    return GST_BASE_TRANSFORM_FLOW_DROPPED;
  }
  // The source template allows just these two formats, so whatever is not BGRx is BGR.
  const J_COLOR_SPACE space = GST_VIDEO_INFO_FORMAT(&self->out) == GST_VIDEO_FORMAT_BGRx ? JCS_EXT_BGRX : JCS_EXT_BGR;
  capture::DecodeErrors errors{};
  const char* problem = capture::Decode(jpeg.data, jpeg.size, GST_VIDEO_FRAME_WIDTH(&frame),
                                        GST_VIDEO_FRAME_HEIGHT(&frame), space,
                                        static_cast<guint8*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                                        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), errors);
  // Both mappings end before the result is looked at, so a failed decode releases them as well.
  gst_video_frame_unmap(&frame);
  gst_buffer_unmap(input, &jpeg);
  if (problem != nullptr) {
    GST_ELEMENT_WARNING(transform, STREAM, DECODE, ("A camera frame does not decode."), ("%s", problem));
    return GST_BASE_TRANSFORM_FLOW_DROPPED;
  }
  return GST_FLOW_OK;
}

}  // namespace

static void quorvane_jpeg_to_pixels_class_init(QuorvaneJpegToPixelsClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &kSinkTemplate);
  gst_element_class_add_static_pad_template(element, &kSourceTemplate);
  gst_element_class_set_static_metadata(element, "Camera JPEG to pixels", "Codec/Decoder/Video",
                                        "Decodes Motion JPEG straight into BGRx or BGR", "Quorvane");
  GstBaseTransformClass* base = GST_BASE_TRANSFORM_CLASS(klass);
  base->transform_caps = TransformCaps;
  base->set_caps = SetCaps;
  base->get_unit_size = GetUnitSize;
  base->transform_size = TransformSize;
  // With no transform_ip set, the base class gives Transform an output buffer separate from its
  // input.
  base->transform = Transform;
  base->passthrough_on_same_caps = FALSE;
}

static void quorvane_jpeg_to_pixels_init(QuorvaneJpegToPixels* self) { gst_video_info_init(&self->out); }

namespace capture {

GstElement* MakeJpegToPixels() {
  // Made from its type, since no plugin registers a factory name for it; GstPipelineBuilder's Add
  // for ready-made elements can take it, null included.
  return GST_ELEMENT(g_object_new(quorvane_jpeg_to_pixels_get_type(), nullptr));
}

}  // namespace capture
