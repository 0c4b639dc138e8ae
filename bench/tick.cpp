// The test step of one detection tick at 1920x1080, as the run does it: "AKT.BMP" deleted, the
// newest frame saved as "AKT.BMP", the comparison, which takes both files from memory as they
// were saved. Beside it, the comparison that reads the files back, and the comparison of both
// frames in memory alone: what the step would cost without its files. They take turns round by
// round in a temporary folder, so the files live in the page cache.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Rounds.h"
#include "WorkFolder.h"
#include "area/AreaMask.h"
#include "detect/FrameComparison.h"
#include "platform/Memory.h"
#include "platform/capture/Frame.h"
#include "platform/capture/SavedFrameFile.h"
#include "platform/files/FileOperations.h"
#include "settings/DetectorSettings.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int16_t kThreshold = 10;
constexpr int kRounds = 101;
constexpr std::size_t kFileHeaderSize = 14;  // BITMAPFILEHEADER: the comparison takes the rest

// A camera frame as the capture service hands it out: B G R (and an unused byte), rows
// top-down. The current frame has a few levels of sensor noise everywhere and a ninth of the
// picture replaced.
capture::Frame MakeFrame(int bytesPerPixel, std::uint32_t seed, const capture::Frame* from) {
  capture::Frame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.bytesPerPixel = bytesPerPixel;
  frame.stride = frame.bytesPerPixel * kWidth;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frame.stride) * kHeight);
  std::uint32_t state = seed;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const int movedFrom = bytesPerPixel * kWidth / 3;
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * frame.stride;
    const std::uint8_t* before = from != nullptr ? from->Row(y) : nullptr;
    for (int x = 0; x < frame.stride; ++x) {
      const bool moved = y >= kHeight / 3 && y < 2 * kHeight / 3 && x >= movedFrom && x < 2 * movedFrom;
      row[x] = static_cast<std::uint8_t>(before == nullptr || moved ? next() >> 24 : before[x] ^ (next() >> 29));
    }
  }
  frame.pixels = capture::FramePixels(std::move(bytes));
  return frame;
}

// A saved frame as the comparison reads it: the file from its info header on.
std::vector<BYTE> ReadBlock(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() <= kFileHeaderSize) {
    std::fprintf(stderr, "cannot read %s\n", name);
    std::exit(1);
  }
  bytes.erase(bytes.begin(), bytes.begin() + kFileHeaderSize);
  return bytes;
}

double Milliseconds(const std::vector<double>& seconds) { return bench::SpreadOf(seconds).median * 1e3; }

// The step with frames of `bytesPerPixel`; false when a frame cannot be saved or the ways of
// comparing disagree.
bool TimeTheStep(int bytesPerPixel) {
  const capture::Frame reference = MakeFrame(bytesPerPixel, 0x2545F491u, nullptr);
  const capture::Frame newest = MakeFrame(bytesPerPixel, 0x9E3779B9u, &reference);
  const std::shared_ptr<const capture::SavedFrameFile> referenceFile = capture::SaveFrameAsBmp(reference, "START.BMP");
  if (!referenceFile || !capture::SaveFrameAsBmp(newest, "AKT.BMP")) {
    std::fprintf(stderr, "cannot save the frames\n");
    return false;
  }
  const std::vector<BYTE> referenceBlock = ReadBlock("START.BMP");
  const std::vector<BYTE> newestBlock = ReadBlock("AKT.BMP");
  const BYTE threshold = static_cast<BYTE>(kThreshold);
  const float inMemory = CompareFrameBlocks(referenceBlock, newestBlock, areaMask, threshold);
  if (CompareFrames() != inMemory || inMemory < 0.0f) {
    std::fprintf(stderr, "the files give %.6f, memory %.6f\n", CompareFrames(), inMemory);
    return false;
  }

  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::vector<double> deleting;
  std::vector<double> saving;
  std::vector<double> comparing;
  std::vector<double> readingBack;
  bool agreed = true;
  // As the run does it: the comparison takes the file just saved, and START.BMP, from memory.
  const auto step = [&] {
    auto start = Clock::now();
    files::Delete("AKT.BMP");
    deleting.push_back(since(start));
    start = Clock::now();
    const std::shared_ptr<const capture::SavedFrameFile> saved = capture::SaveFrameAsBmp(newest, "AKT.BMP");
    saving.push_back(since(start));
    start = Clock::now();
    const float difference = CompareFrames(referenceFile.get(), saved.get());
    comparing.push_back(since(start));
    agreed = agreed && saved && difference == inMemory;
  };
  // The comparison of the files as they were read back before.
  const auto readBack = [&] {
    const auto start = Clock::now();
    agreed = CompareFrames() == inMemory && agreed;
    readingBack.push_back(since(start));
  };
  volatile float sink = 0.0f;
  const std::vector<std::vector<double>> seconds = bench::TimeInRounds(
      {step, readBack, [&] { sink = CompareFrameBlocks(referenceBlock, newestBlock, areaMask, threshold); }},
      kRounds);
  (void)sink;
  if (!agreed) {
    std::fprintf(stderr, "a save failed or a comparison disagreed\n");
    return false;
  }
  for (auto* times : {&deleting, &saving, &comparing, &readingBack}) times->erase(times->begin());  // the warm-up

  const bench::Spread ratio = bench::RatioSpread(seconds[0], seconds[2]);
  std::printf("1920x1080 test step, %d bytes per pixel, median ms: delete %.3f, save %.3f, compare %.3f "
              "(read back from the files: %.3f)\n",
              bytesPerPixel, Milliseconds(deleting), Milliseconds(saving), Milliseconds(comparing),
              Milliseconds(readingBack));
  std::printf("  step/in-memory  min %.2f median %.2f max %.2f over %d rounds\n", ratio.min, ratio.median, ratio.max,
              kRounds);
  std::printf("1920x1080 test step, %d bytes per pixel: ours %.2f ms, in memory %.2f ms\n", bytesPerPixel,
              Milliseconds(seconds[0]), Milliseconds(seconds[2]));
  return true;
}

}  // namespace

int main() {
  platform::KeepFreedMemoryForReuse();  // as the program sets its heap up
  const bench::WorkFolder folder("quorvane-tick");
  if (!folder.Entered()) return 1;
  detectorSettings.colorDiffThreshold = kThreshold;
  CreateAreaMaskOfSize(kWidth, kHeight);
  for (std::int32_t i = 0; i < areaMask.CellCount(); ++i) areaMask.cells[i] = 1;
  // The camera's own 3 bytes per pixel, then the BGRx frames the program asks GStreamer for.
  return TimeTheStep(3) && TimeTheStep(4) ? 0 : 1;
}
