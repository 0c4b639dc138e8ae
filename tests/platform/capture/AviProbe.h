#pragma once
// What ffprobe (from ffmpeg) reads in an AVI file, and whether the file was completed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/FileBytes.h"

struct AviStream {
  std::string type;   // "video" or "audio"
  std::string codec;  // "rawvideo", "mjpeg", "pcm_s16le", ...
  int width = 0;
  int height = 0;
  long frames = 0;  // pictures of a video stream, samples of an audio stream
  int sampleRate = 0;
  std::string frameRate;  // of a video stream: "30/1"
  double duration = 0;
};

struct AviFile {
  bool readable = false;  // ffprobe opened it without an error
  bool indexed = false;   // the index chunk that completing the file writes is there
  double duration = 0;
  std::vector<AviStream> streams;

  const AviStream* Stream(const std::string& type) const {
    for (const AviStream& stream : streams) {
      if (stream.type == type) return &stream;
    }
    return nullptr;
  }
};

// `fileName` is one the test made: no quote in it.
inline AviFile ProbeAvi(const std::string& fileName) {
  AviFile file;
  const std::string command =
      "ffprobe -v error -show_entries format=duration:stream=codec_type,codec_name,width,"
      "height,nb_frames,sample_rate,r_frame_rate,duration -of default '" +
      fileName + "' 2>&1";
  FILE* output = ::popen(command.c_str(), "r");
  if (output == nullptr) return file;
  std::string text;
  char chunk[512];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, output)) > 0;) text.append(chunk, got);
  const int status = ::pclose(output);

  std::istringstream lines(text);
  bool errorSeen = false;
  bool inFormat = false;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (line.empty()) {
      continue;
    } else if (line == "[STREAM]") {
      file.streams.emplace_back();
    } else if (line == "[FORMAT]") {
      inFormat = true;
    } else if (line.front() == '[') {
      inFormat = false;
    } else if (equals == std::string::npos) {
      errorSeen = true;  // anything else is ffprobe complaining
    } else {
      const std::string key = line.substr(0, equals);
      const std::string value = line.substr(equals + 1);
      if (inFormat) {
        if (key == "duration") file.duration = std::atof(value.c_str());
      } else if (!file.streams.empty()) {
        AviStream& stream = file.streams.back();
        if (key == "codec_type")
          stream.type = value;
        else if (key == "codec_name")
          stream.codec = value;
        else if (key == "width")
          stream.width = std::atoi(value.c_str());
        else if (key == "height")
          stream.height = std::atoi(value.c_str());
        else if (key == "nb_frames")
          stream.frames = std::atol(value.c_str());
        else if (key == "sample_rate")
          stream.sampleRate = std::atoi(value.c_str());
        else if (key == "r_frame_rate")
          stream.frameRate = value;
        else if (key == "duration")
          stream.duration = std::atof(value.c_str());
      }
    }
  }
  file.readable = status == 0 && !errorSeen && !file.streams.empty();
  // An AVI gives the length of a sound stream by its count of samples.
  for (AviStream& stream : file.streams) {
    if (stream.duration == 0 && stream.sampleRate > 0)
      stream.duration = static_cast<double>(stream.frames) / stream.sampleRate;
  }

  const Bytes bytes = ReadFileBytes(fileName);
  const std::string tag = "idx1";
  for (std::size_t i = 0; !file.indexed && i + tag.size() <= bytes.size(); ++i) {
    file.indexed = std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return file;
}
