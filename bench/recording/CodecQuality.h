#pragma once
// The recording's Motion JPEG and H.264 encoders on the same frames: a clip of full frames is
// encoded by each, as a recording does, and its size and PSNR against the clip are measured.

#include <string>

// Prints "CLIP WxH: Motion JPEG M MB/s PSNR P dB; H.264 H MB/s PSNR Q dB, 1/R of Motion JPEG".
void ReportCodecQuality(const std::string& clip, const std::string& label, const std::string& folder);
