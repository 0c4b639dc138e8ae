#pragma once
// How a recording stores its frames: the choice of the video compression dialog.

namespace capture {

struct Compression {
  enum class Kind { kUncompressed, kMotionJpeg, kH264 };
  static constexpr int kDefaultQuality = 85;

  Kind kind = Kind::kUncompressed;  // 24-bit DIB frames
  int quality = kDefaultQuality;    // 1 to 100, Motion JPEG and H.264
  bool operator==(const Compression&) const = default;
};

}  // namespace capture
