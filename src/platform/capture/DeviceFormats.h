#pragma once
// The picture formats a camera offers, read from its device caps; the one it starts with; and
// the caps that hold its source to a choice.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/GstHandles.h"
#include "platform/capture/Frame.h"

namespace capture {

struct FrameRate {
  int numerator = 0;
  int denominator = 1;
  bool operator==(const FrameRate&) const = default;
};

// "30 fps", "7.5 fps".
std::string FrameRateText(FrameRate rate);

// One encoding at one size, with the rates the camera offers for it.
struct DeviceFormat {
  FrameSize size;
  std::string encoding;          // a raw video format ("I420", "YUY2", ...) or "MJPEG"
  std::vector<FrameRate> rates;  // fastest first; empty when the camera names none
};

struct DeviceFormatChoice {
  FrameSize size;
  std::string encoding;
  std::optional<FrameRate> rate;
  bool operator==(const DeviceFormatChoice&) const = default;
};

// The raw and MJPEG formats of `caps` in system memory, smallest size first and, at one size,
// cheapest conversion to BGR first. A range of sizes or rates offers the common values within
// it and its largest. Empty for null or ANY caps. Sizes and rates beyond VideoLimits are
// left out, each with a line on standard error.
std::vector<DeviceFormat> FormatsOfCaps(const GstCaps* caps);

// How many distinct choices (size, encoding and rate) the formats offer.
std::size_t ChoiceCount(const std::vector<DeviceFormat>& formats);

// The rate a camera is run at: the fastest up to 30 frames per second, else the slowest.
std::optional<FrameRate> PreferredRate(const DeviceFormat& format);

// What a camera starts with: the largest size up to 640 x 480 (else the smallest), in the
// encoding that gives the preferred rate at the least conversion work. Raw I420 or NV12 and
// MJPEG (decoded to I420) beat YUY2, whose conversion to BGR is the slowest on one core.
std::optional<DeviceFormatChoice> DefaultChoice(const std::vector<DeviceFormat>& formats);

// Caps that hold a source to `choice`.
platform::GstCapsPtr CapsOfChoice(const DeviceFormatChoice& choice);

}  // namespace capture
