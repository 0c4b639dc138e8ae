/*
 * Turns a camera's caps into an ordered list of formats, picks a default from it and turns a
 * choice back into caps. FormatsOfCaps reads encoding, sizes and rates from each structure and
 * merges those that agree in size and encoding. Its order is a contract: formats run from the
 * smallest area up and, at one size, from the cheapest encoding, with each format's rates fastest
 * first. PreferredRate and DefaultChoice pick by position and give wrong answers on lists ordered
 * otherwise.
 */
#include "platform/capture/DeviceFormats.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>

#include "platform/GstHandles.h"
#include "platform/capture/VideoLimits.h"

namespace capture {
namespace {

// Stands for the media type image/jpeg, not for a raw format name: EncodingOf maps to it and
// CapsOfChoice maps back, so both must use this constant.
constexpr const char* kMotionJpeg = "MJPEG";
// These two limits steer only DefaultChoice and PreferredRate; larger sizes and faster rates stay
// in the list.
constexpr FrameSize kLargestDefaultSize = {640, 480};
constexpr FrameRate kFastestDefaultRate = {30, 1};

// What a range of sizes or rates offers besides its largest value.
constexpr FrameSize kCommonSizes[] = {{160, 120},  {176, 144},  {320, 240},  {352, 288},   {640, 480},
                                      {800, 600},  {1024, 768}, {1280, 720}, {1280, 960},  {1920, 1080},
                                      {2560, 1440}, {3840, 2160}};
constexpr int kCommonRates[] = {5, 10, 15, 20, 25, 30, 60};
// A range reaching past this is an "anything" range rather than the camera's real limit.
constexpr int kFastestRate = 240;

// Lower is cheaper: BGR is taken as it is, the other RGB orders are reordered, planar 4:2:0
// converts fastest, MJPEG costs a decode into 4:2:0, and packed 4:2:2 converts slowest.
int ConversionCost(const std::string& encoding) {
  if (encoding == "BGR") return 0;
  for (const char* format : {"RGB", "BGRx", "BGRA", "RGBx", "RGBA", "xRGB", "ARGB", "xBGR", "ABGR"}) {
    if (encoding == format) return 1;
  }
  for (const char* format : {"I420", "NV12", "YV12", "NV21"}) {
    if (encoding == format) return 2;
  }
  if (encoding == kMotionJpeg) return 3;
  for (const char* format : {"YUY2", "UYVY", "YVYU"}) {
    if (encoding == format) return 5;
  }
  // An encoding not named above ranks between MJPEG and packed 4:2:2.
  return 4;
}

std::int64_t Area(FrameSize size) { return std::int64_t{size.width} * size.height; }

// a < b for rates, without rounding.
bool Slower(FrameRate a, FrameRate b) {
  // Cross-multiplied in 64 bits: 30000/1001 against 30/1 compares 30000 with 30030, so it is
  // slower. Both denominators must be positive, or the comparison would turn round.
  return std::int64_t{a.numerator} * b.denominator < std::int64_t{b.numerator} * a.denominator;
}

// The values a caps field allows: one integer, or a range with a step.
struct Span {
  int minimum = 0;
  int maximum = 0;
  int step = 1;
  // Steps count from the minimum: from 160 with step 16, 176 is held and 170 is not. The step must
  // not be 0, which SpanOf ensures.
  bool Holds(int value) const { return value >= minimum && value <= maximum && (value - minimum) % step == 0; }
};

std::optional<Span> SpanOf(const GstStructure* structure, const char* field) {
  const GValue* value = gst_structure_get_value(structure, field);
  if (value == nullptr) return std::nullopt;
  if (G_VALUE_HOLDS_INT(value)) {
    const int single = g_value_get_int(value);
    return Span{single, single, 1};
  }
  if (GST_VALUE_HOLDS_INT_RANGE(value)) {
    const int step = gst_value_get_int_range_step(value);
    return Span{gst_value_get_int_range_min(value), gst_value_get_int_range_max(value), step > 0 ? step : 1};
  }
  // Any other type counts as no answer; lists do not get here from FormatsOfCaps, which normalises
  // the caps first.
  return std::nullopt;
}

std::vector<FrameSize> SizesOf(const GstStructure* structure) {
  const std::optional<Span> width = SpanOf(structure, "width");
  const std::optional<Span> height = SpanOf(structure, "height");
  if (!width || !height || width->minimum < 1 || height->minimum < 1) return {};
  if (width->minimum == width->maximum && height->minimum == height->maximum) {
    // The size is checked apart from the rate, here with a rate of 0/1; RatesOf does the reverse
    // with a 1x1 frame.
    const std::string problem = VideoLimitProblem(width->minimum, height->minimum, 0, 1);
    if (!problem.empty()) {
      std::fprintf(stderr, "quorvane: camera format refused: %s\n", problem.c_str());
      return {};
    }
    return {{width->minimum, height->minimum}};
  }
  // A range is offered as the common sizes inside it plus its largest. Widths 320 to 1000 with
  // heights 240 to 700 give 320x240, 352x288, 640x480 and 800x600, then 1000x700 if
  // kLargestVideoSide allows it.
  std::vector<FrameSize> sizes;
  for (const FrameSize& size : kCommonSizes) {
    if (width->Holds(size.width) && height->Holds(size.height)) sizes.push_back(size);
  }
  const FrameSize largest = {width->maximum, height->maximum};
  if (largest.width <= kLargestVideoSide && largest.height <= kLargestVideoSide &&
      std::find(sizes.begin(), sizes.end(), largest) == sizes.end()) {
    sizes.push_back(largest);
  }
  // No common size fits and the largest is beyond the limit, so the smallest stands for the range.
  if (sizes.empty()) sizes.push_back({width->minimum, height->minimum});
  return sizes;
}

// A rate of 0/1 means a variable rate, which is no rate to choose.
std::vector<FrameRate> RatesOf(const GstStructure* structure) {
  const GValue* value = gst_structure_get_value(structure, "framerate");
  if (value == nullptr) return {};
  if (GST_VALUE_HOLDS_FRACTION(value)) {
    const FrameRate rate = {gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)};
    if (rate.numerator <= 0 || rate.denominator <= 0) return {};
    if (const std::string problem = VideoLimitProblem(1, 1, rate.numerator, rate.denominator); !problem.empty()) {
      std::fprintf(stderr, "quorvane: camera format refused: %s\n", problem.c_str());
      return {};
    }
    return {rate};
  }
  if (!GST_VALUE_HOLDS_FRACTION_RANGE(value)) return {};
  const GValue* low = gst_value_get_fraction_range_min(value);
  const GValue* high = gst_value_get_fraction_range_max(value);
  const FrameRate slowest = {gst_value_get_fraction_numerator(low), gst_value_get_fraction_denominator(low)};
  const FrameRate fastest = {gst_value_get_fraction_numerator(high), gst_value_get_fraction_denominator(high)};
  // The slowest rate may have a numerator of 0, since a range often starts at 0/1; only its
  // denominator must be usable for Slower.
  if (fastest.numerator <= 0 || fastest.denominator <= 0 || slowest.denominator <= 0) return {};
  std::vector<FrameRate> rates;
  for (int common : kCommonRates) {
    const FrameRate rate = {common, 1};
    if (!Slower(rate, slowest) && !Slower(fastest, rate)) rates.push_back(rate);
  }
  // A range from 0/1 to 90/1 gives the seven common rates and 90/1; one up to 2147483647/1 gives
  // the common rates alone.
  if (Slower(fastest, {kFastestRate, 1}) && std::find(rates.begin(), rates.end(), fastest) == rates.end()) {
    rates.push_back(fastest);
  }
  // Reached when the range starts above the common rates and its end was left out: 100/1 to
  // 2147483647/1 offers 100/1.
  if (rates.empty() && slowest.numerator > 0) rates.push_back(slowest);
  return rates;
}

// Empty means that FormatsOfCaps skips the structure: a media type other than these two, or raw
// video without one fixed format.
std::string EncodingOf(const GstStructure* structure) {
  if (gst_structure_has_name(structure, "image/jpeg")) return kMotionJpeg;
  if (!gst_structure_has_name(structure, "video/x-raw")) return {};
  const gchar* format = gst_structure_get_string(structure, "format");
  return format != nullptr ? format : "";
}

}  // namespace

std::string FrameRateText(FrameRate rate) {
  if (rate.numerator < 0 || rate.denominator <= 0) return "?";
  // At most two decimals, as cameras name their rates: 7.5, 29.97.
  const std::int64_t hundredths = (std::int64_t{rate.numerator} * 100 + rate.denominator / 2) / rate.denominator;
  // 30000/1001 gives 3000500 / 1001 = 2997 hundredths, shown as "29.97 fps"; 15/2 gives 750, shown
  // as "7.5 fps".
  const std::int64_t fraction = hundredths % 100;
  char text[48];
  if (fraction == 0) {
    std::snprintf(text, sizeof text, "%lld fps", static_cast<long long>(hundredths / 100));
  } else if (fraction % 10 == 0) {
    std::snprintf(text, sizeof text, "%lld.%lld fps", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(fraction / 10));
  } else {
    // The padding keeps the zero of a small fraction: 1205 hundredths must read 12.05, not 12.5.
    std::snprintf(text, sizeof text, "%lld.%02lld fps", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(fraction));
  }
  return text;
}

std::vector<DeviceFormat> FormatsOfCaps(const GstCaps* caps) {
  if (caps == nullptr || gst_caps_is_any(caps)) return {};
  // Normalised caps hold one value per field where the original had a list.
  const platform::GstCapsPtr normal(gst_caps_normalize(gst_caps_copy(caps)));
  // The key sets the order of the result: area, width, cost, then name. Area and width together
  // fix the height, and the name keeps apart encodings of equal cost, such as RGB and BGRx.
  std::map<std::tuple<std::int64_t, int, int, std::string>, DeviceFormat> found;
  for (guint i = 0; i < gst_caps_get_size(normal.get()); ++i) {
    GstCapsFeatures* features = gst_caps_get_features(normal.get(), i);
    // Only frames in plain system memory are listed; a structure bound to another kind, such as
    // DMABuf, is skipped.
    if (features != nullptr && !gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY)) {
      continue;
    }
    const GstStructure* structure = gst_caps_get_structure(normal.get(), i);
    const std::string encoding = EncodingOf(structure);
    if (encoding.empty()) continue;
    const std::vector<FrameRate> rates = RatesOf(structure);
    for (const FrameSize& size : SizesOf(structure)) {
      // The entry is made even when no rate is known, so such a size is still offered, with an
      // empty rate list. Structures that repeat a size and encoding add their rates to the same
      // entry.
      DeviceFormat& format = found[{Area(size), size.width, ConversionCost(encoding), encoding}];
      format.size = size;
      format.encoding = encoding;
      for (const FrameRate& rate : rates) {
        if (std::find(format.rates.begin(), format.rates.end(), rate) == format.rates.end()) {
          format.rates.push_back(rate);
        }
      }
    }
  }

  std::vector<DeviceFormat> formats;
  for (auto& [key, format] : found) {
    // The arguments are swapped to sort the fastest rate first.
    std::sort(format.rates.begin(), format.rates.end(), [](FrameRate a, FrameRate b) { return Slower(b, a); });
    formats.push_back(std::move(format));
  }
  return formats;
}

std::size_t ChoiceCount(const std::vector<DeviceFormat>& formats) {
  std::size_t count = 0;
  // A format without known rates still counts as one choice.
  for (const DeviceFormat& format : formats) count += std::max<std::size_t>(format.rates.size(), 1);
  return count;
}

std::optional<FrameRate> PreferredRate(const DeviceFormat& format) {
  for (const FrameRate& rate : format.rates) {
    // Rates come fastest first, so the first one not above 30 is the fastest allowed: 60, 30, 15
    // gives 30.
    if (!Slower(kFastestDefaultRate, rate)) return rate;
  }
  if (format.rates.empty()) return std::nullopt;
  // Every rate is above the limit, so the last, the slowest, comes nearest to it: 120, 60 gives
  // 60.
  return format.rates.back();
}

std::optional<DeviceFormatChoice> DefaultChoice(const std::vector<DeviceFormat>& formats) {
  if (formats.empty()) return std::nullopt;
  // Formats come smallest first, so the last that fits is the largest that fits.
  FrameSize size = formats.front().size;
  // If every size exceeds 640x480 on some side, the first and smallest one stays chosen.
  for (const DeviceFormat& format : formats) {
    if (format.size.width <= kLargestDefaultSize.width && format.size.height <= kLargestDefaultSize.height) {
      size = format.size;
    }
  }
  const DeviceFormat* best = nullptr;
  for (const DeviceFormat& format : formats) {
    if (!(format.size == size)) continue;
    // At one size the formats come cheapest first: a later one wins only by a faster rate.
    const FrameRate rate = PreferredRate(format).value_or(FrameRate{0, 1});
    // With NV12 at 15 and MJPEG at 30, MJPEG wins; with both at 30, the cheaper NV12 stays. A
    // format without rates counts as 0/1 and loses to any known rate. Some format always matches,
    // as the size was taken from the list, so best is set after the loop.
    if (best == nullptr || Slower(PreferredRate(*best).value_or(FrameRate{0, 1}), rate)) best = &format;
  }
  return DeviceFormatChoice{best->size, best->encoding, PreferredRate(*best)};
}

platform::GstCapsPtr CapsOfChoice(const DeviceFormatChoice& choice) {
  GstCaps* caps = choice.encoding == kMotionJpeg
                      ? gst_caps_new_empty_simple("image/jpeg")
                      : gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, choice.encoding.c_str(), nullptr);
  gst_caps_set_simple(caps, "width", G_TYPE_INT, choice.size.width, "height", G_TYPE_INT, choice.size.height,
                      nullptr);
  // Without a rate the field is left out, so the caps do not restrict the frame rate.
  if (choice.rate) {
    gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, choice.rate->numerator, choice.rate->denominator,
                        nullptr);
  }
  return platform::GstCapsPtr(caps);
}

}  // namespace capture
