// The test step of one detection tick at 1920x1080, as the run does it: "AKT.BMP" deleted, the
// newest frame saved as "AKT.BMP", the comparison of the files. Beside it, the same comparison
// with both frames already in memory: what the step would cost without its files. Both take
// turns round by round in a temporary folder, so the files live in the page cache.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Rounds.h"
#include "WorkFolder.h"
#include "area/AreaMask.h"
#include "detect/FrameComparison.h"
#include "platform/Memory.h"
#include "platform/capture/Frame.h"
#include "platform/files/FileOperations.h"
#include "settings/DetectorSettings.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int16_t kThreshold = 10;
constexpr int kRounds = 101;
constexpr std::size_t kFileHeaderSize = 14;  // BITMAPFILEHEADER: the comparison takes the rest

// A camera frame as the capture service hands it out: B G R, rows top-down. The current frame
// has a few levels of sensor noise everywhere and a ninth of the picture replaced.
capture::Frame MakeFrame(std::uint32_t seed, const capture::Frame* from) {
  capture::Frame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.bytesPerPixel = 4;  // as the camera delivers them
  frame.stride = frame.bytesPerPixel * kWidth;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frame.stride) * kHeight);
  std::uint32_t state = seed;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * frame.stride;
    const std::uint8_t* before = from != nullptr ? from->Row(y) : nullptr;
    for (int x = 0; x < frame.stride; ++x) {
      const bool moved = y >= kHeight / 3 && y < 2 * kHeight / 3 && x >= kWidth && x < 2 * kWidth;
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

}  // namespace

int main() {
  platform::KeepFreedMemoryForReuse();  // as the program sets its heap up
  const bench::WorkFolder folder("quorvane-tick");
  if (!folder.Entered()) return 1;
  detectorSettings.colorDiffThreshold = kThreshold;
  CreateAreaMaskOfSize(kWidth, kHeight);
  for (std::int32_t i = 0; i < areaMask.CellCount(); ++i) areaMask.cells[i] = 1;

  const capture::Frame reference = MakeFrame(0x2545F491u, nullptr);
  const capture::Frame newest = MakeFrame(0x9E3779B9u, &reference);
  if (!capture::SaveFrameAsBmp(reference, "START.BMP") || !capture::SaveFrameAsBmp(newest, "AKT.BMP")) {
    std::fprintf(stderr, "cannot save the frames\n");
    return 1;
  }
  const std::vector<BYTE> referenceBlock = ReadBlock("START.BMP");
  const std::vector<BYTE> newestBlock = ReadBlock("AKT.BMP");
  const BYTE threshold = static_cast<BYTE>(kThreshold);
  const float inMemory = CompareFrameBlocks(referenceBlock, newestBlock, areaMask, threshold);
  if (CompareFrames() != inMemory || inMemory < 0.0f) {
    std::fprintf(stderr, "the files give %.6f, memory %.6f\n", CompareFrames(), inMemory);
    return 1;
  }

  using Clock = std::chrono::steady_clock;
  const auto since = [](Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::vector<double> deleting;
  std::vector<double> saving;
  std::vector<double> comparing;
  volatile float sink = 0.0f;
  bool saved = true;
  const std::vector<std::vector<double>> seconds = bench::TimeInRounds(
      {[&] {
         auto start = Clock::now();
         files::Delete("AKT.BMP");
         deleting.push_back(since(start));
         start = Clock::now();
         saved = capture::SaveFrameAsBmp(newest, "AKT.BMP") && saved;
         saving.push_back(since(start));
         start = Clock::now();
         sink = CompareFrames();
         comparing.push_back(since(start));
       },
       [&] { sink = CompareFrameBlocks(referenceBlock, newestBlock, areaMask, threshold); }},
      kRounds);
  (void)sink;

  if (!saved) {
    std::fprintf(stderr, "a save failed\n");
    return 1;
  }
  deleting.erase(deleting.begin());  // the warm-up call
  saving.erase(saving.begin());
  comparing.erase(comparing.begin());
  const bench::Spread ratio = bench::RatioSpread(seconds[0], seconds[1]);
  std::printf("1920x1080 test step, median ms: delete %.3f, save %.3f, compare %.3f\n", Milliseconds(deleting),
              Milliseconds(saving), Milliseconds(comparing));
  std::printf("  step/in-memory  min %.2f median %.2f max %.2f over %d rounds\n", ratio.min, ratio.median, ratio.max,
              kRounds);
  std::printf("1920x1080 test step: ours %.2f ms, in memory %.2f ms\n", Milliseconds(seconds[0]),
              Milliseconds(seconds[1]));
  return 0;
}
