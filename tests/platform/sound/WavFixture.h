#pragma once
// Small PCM WAV files built byte by byte: 16-bit mono at 8 kHz.

#include <cmath>
#include <cstdint>

#include "platform/files/FileBytes.h"

constexpr std::uint32_t kSampleRate = 8000;

inline void AppendLittleEndian(Bytes& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The samples as the sink receives them: signed 16-bit little-endian.
inline Bytes Tone(double hertz, double seconds) {
  Bytes samples;
  const int count = static_cast<int>(seconds * kSampleRate);
  for (int i = 0; i < count; ++i) {
    const auto sample = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hertz * i / kSampleRate));
    AppendLittleEndian(samples, static_cast<std::uint16_t>(sample), 2);
  }
  return samples;
}

// "RIFF" <size> "WAVE", a "fmt " chunk with `formatTag`, then a "data" chunk with `data`.
inline Bytes WavFile(const Bytes& data, std::uint16_t formatTag = 1) {
  Bytes file;
  Append(file, "RIFF");
  AppendLittleEndian(file, static_cast<std::uint32_t>(36 + data.size()), 4);
  Append(file, "WAVEfmt ");
  AppendLittleEndian(file, 16, 4);
  AppendLittleEndian(file, formatTag, 2);
  AppendLittleEndian(file, 1, 2);  // channels
  AppendLittleEndian(file, kSampleRate, 4);
  AppendLittleEndian(file, kSampleRate * 2, 4);  // bytes per second
  AppendLittleEndian(file, 2, 2);                // block align
  AppendLittleEndian(file, 16, 2);               // bits per sample
  Append(file, "data");
  AppendLittleEndian(file, static_cast<std::uint32_t>(data.size()), 4);
  Append(file, data);
  return file;
}
