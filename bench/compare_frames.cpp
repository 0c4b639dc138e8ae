// How fast CompareFrames() is on camera-sized frames, against the same work done with OpenCV,
// against a plain single-pass loop over the same files, and against copying the same bytes with
// memcpy. The frames are 24-bit BMP files in a temporary folder, so all of them are read from
// the page cache as the detection run reads them. The methods take turns round by round, and
// each ratio is taken within a round.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Rounds.h"
#include "WorkFolder.h"
#include "area/AreaMask.h"
#include "detect/ChangeMeasurement.h"
#include "detect/FrameComparison.h"
#include "platform/Memory.h"
#include "settings/DetectorSettings.h"

namespace {

constexpr std::int16_t kThreshold = 10;
constexpr int kRounds = 101;

using Bytes = std::vector<std::uint8_t>;

// xorshift32: noise that is the same on every run.
struct Noise {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

void AppendLittleEndian(Bytes& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A bottom-up 24-bit BMP file around rows of width * 3 bytes, padded to 4.
Bytes BmpFile(int width, int height, const Bytes& pixels) {
  const std::uint32_t rowSize = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(height);
  Bytes file{'B', 'M'};
  AppendLittleEndian(file, 14 + 40 + imageSize, 4);
  AppendLittleEndian(file, 0, 4);
  AppendLittleEndian(file, 14 + 40, 4);
  for (std::uint32_t field : {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
    AppendLittleEndian(file, field, 4);
  AppendLittleEndian(file, 1, 2);   // planes
  AppendLittleEndian(file, 24, 2);  // bits per pixel
  for (std::uint32_t field : {0u, imageSize, 2835u, 2835u, 0u, 0u}) AppendLittleEndian(file, field, 4);
  for (int stored = 0; stored < height; ++stored) {
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(height - 1 - stored) * width * 3;
    file.insert(file.end(), row, row + width * 3);
    file.resize(file.size() + (rowSize - static_cast<std::uint32_t>(width) * 3), 0);
  }
  return file;
}

void WriteFile(const char* name, const Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", name);
    std::exit(1);
  }
}

// A noisy reference frame; the current frame has sensor noise of a few levels everywhere and
// a rectangle, a ninth of the picture, where something else moved in, and is the scene in a
// light `percent` brighter.
void WriteFrames(int width, int height, int percent = 0) {
  Noise noise{0x2545F491u ^ static_cast<std::uint32_t>(width * height)};
  Bytes reference(static_cast<std::size_t>(width) * height * 3);
  for (auto& byte : reference) byte = static_cast<std::uint8_t>(noise.Next() >> 24);
  Bytes current = reference;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width * 3; ++column) {
      auto& byte = current[static_cast<std::size_t>(row) * width * 3 + column];
      const bool moved = row >= height / 3 && row < 2 * height / 3 && column >= width && column < 2 * width;
      const int lit = std::min(255, byte * (100 + percent) / 100);
      byte = moved ? static_cast<std::uint8_t>(noise.Next() >> 24) : static_cast<std::uint8_t>(lit ^ (noise.Next() >> 29));
    }
  }
  WriteFile("START.BMP", BmpFile(width, height, reference));
  WriteFile("AKT.BMP", BmpFile(width, height, current));
}

// The full mask, or its left half.
void MakeMask(int width, int height, bool full) {
  CreateAreaMaskOfSize(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < (full ? width : width / 2); ++column) areaMask.cells[row * width + column] = 1;
}

// The comparison done with OpenCV: the frames decoded, the absolute difference, the channel
// sum divided by 3 and thresholded, the changed pixels counted inside the mask. sum / 3 > T
// is taken as sum > 3 T + 2, which keeps the division exact as ours is.
float CompareWithOpenCv(const cv::Mat& mask, int threshold) {
  const cv::Mat reference = cv::imread("START.BMP", cv::IMREAD_UNCHANGED);
  const cv::Mat current = cv::imread("AKT.BMP", cv::IMREAD_UNCHANGED);
  if (reference.empty() || current.empty() || reference.size() != mask.size()) return -1.0f;
  cv::Mat difference;
  cv::absdiff(reference, current, difference);
  cv::Mat channels[3];
  cv::split(difference, channels);
  cv::Mat sum;
  cv::add(channels[0], channels[1], sum, cv::noArray(), CV_16U);
  cv::add(sum, channels[2], sum, cv::noArray(), CV_16U);
  cv::Mat changed;
  cv::compare(sum, 3 * threshold + 2, changed, cv::CMP_GT);
  cv::bitwise_and(changed, mask, changed);
  const int tested = cv::countNonZero(mask);
  if (tested == 0) return -1.0f;
  return static_cast<float>(static_cast<double>(cv::countNonZero(changed)) / tested * 100.0);
}

// The comparison as a careful engineer would write it without vectors in mind: both files read
// whole into memory that is not cleared first, then one loop over the pixels of each row.
// sum / 3 > T is taken as sum > 3 T + 2.
struct WholeFile {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

std::optional<WholeFile> ReadWholeFile(const char* name) {
  std::ifstream in(name, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  WholeFile file{nullptr, static_cast<std::size_t>(in.tellg())};
  file.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(file.size);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(file.bytes.get()), static_cast<std::streamsize>(file.size))) return std::nullopt;
  return file;
}

float CompareInOnePass(const BYTE* cells, int width, int height, int threshold) {
  const std::optional<WholeFile> reference = ReadWholeFile("START.BMP");
  const std::optional<WholeFile> current = ReadWholeFile("AKT.BMP");
  constexpr std::size_t kPixelsOffset = 14 + 40;
  const std::size_t rowSize = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  const std::size_t size = kPixelsOffset + rowSize * static_cast<std::size_t>(height);
  if (!reference || !current || reference->size < size || current->size < size) return -1.0f;
  const int changedAbove = 3 * threshold + 2;
  int tested = 0;
  int changed = 0;
  for (int row = 0; row < height; ++row) {
    const std::size_t stored = kPixelsOffset + static_cast<std::size_t>(height - 1 - row) * rowSize;
    const std::uint8_t* a = reference->bytes.get() + stored;
    const std::uint8_t* b = current->bytes.get() + stored;
    const BYTE* rowCells = cells + static_cast<std::size_t>(row) * width;
    for (int column = 0; column < width; ++column, a += 3, b += 3) {
      const int sum = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      const bool selected = rowCells[column] != 0;
      tested += selected;
      changed += selected && sum > changedAbove;
    }
  }
  if (tested == 0) return -1.0f;
  return static_cast<float>(static_cast<double>(changed) / tested * 100.0);
}

struct Ratios {
  double toOpenCv;
  double toSinglePass;
  double toMemcpy;
};

// Nothing when the comparisons disagree.
std::optional<Ratios> MeasureCase(int width, int height, bool full) {
  MakeMask(width, height, full);
  const cv::Mat mask(height, width, CV_8U, areaMask.cells.get());
  const float ours = CompareFrames();
  const float openCv = CompareWithOpenCv(mask, kThreshold);
  const float singlePass = CompareInOnePass(areaMask.cells.get(), width, height, kThreshold);
  if (ours != openCv || ours != singlePass || ours < 0.0f) {
    std::fprintf(stderr, "%dx%d: CompareFrames gives %.6f, OpenCV %.6f, the single pass %.6f\n", width, height,
                 ours, openCv, singlePass);
    return std::nullopt;
  }

  // The memory bound: both files' bytes copied once, between buffers that are already mapped.
  const std::size_t bytes = std::filesystem::file_size("START.BMP") + std::filesystem::file_size("AKT.BMP");
  std::vector<std::uint8_t> from(bytes, 1);
  std::vector<std::uint8_t> to(bytes, 2);
  volatile float sink = 0.0f;
  enum { kOurs, kOpenCv, kSinglePass, kMemcpy };
  const std::vector<std::vector<double>> seconds = bench::TimeInRounds(
      {[&] { sink = CompareFrames(); }, [&] { sink = CompareWithOpenCv(mask, kThreshold); },
       [&] { sink = CompareInOnePass(areaMask.cells.get(), width, height, kThreshold); },
       [&] {
         std::memcpy(to.data(), from.data(), bytes);
         sink = to[bytes / 2];
       }},
      kRounds);
  (void)sink;

  const bench::Spread toOpenCv = bench::RatioSpread(seconds[kOurs], seconds[kOpenCv]);
  const bench::Spread toSinglePass = bench::RatioSpread(seconds[kOurs], seconds[kSinglePass]);
  const bench::Spread toMemcpy = bench::RatioSpread(seconds[kOurs], seconds[kMemcpy]);
  std::printf("%dx%d %s mask (%.2f %% changed), median ms: ours %.3f, OpenCV %.3f, single pass %.3f, "
              "memcpy of %.1f MB %.3f\n",
              width, height, full ? "full" : "half", ours, bench::SpreadOf(seconds[kOurs]).median * 1e3,
              bench::SpreadOf(seconds[kOpenCv]).median * 1e3, bench::SpreadOf(seconds[kSinglePass]).median * 1e3,
              static_cast<double>(bytes) / 1e6, bench::SpreadOf(seconds[kMemcpy]).median * 1e3);
  for (const auto& [name, spread] : {std::pair{"ours/OpenCV", toOpenCv}, std::pair{"ours/single-pass", toSinglePass},
                                     std::pair{"ours/memcpy", toMemcpy}}) {
    std::printf("  %-17s min %.2f median %.2f max %.2f over %d rounds\n", name, spread.min, spread.median,
                spread.max, kRounds);
  }
  return Ratios{toOpenCv.median, toSinglePass.median, toMemcpy.median};
}

// Every detector option on against the plain comparison on the same files, round by round,
// in a light that changed, so that the light is taken out of every pixel. Nothing when the
// options did not take it out.
std::optional<double> MeasureEveryOption(int width, int height) {
  constexpr int kBrighter = 20;
  WriteFrames(width, height, kBrighter);
  MakeMask(width, height, true);
  DetectorOptions every;
  every.ignoreLightChanges = true;
  every.minimumSpeck = 20;
  every.minimumTests = 3;
  every.showChanges = true;
  const ChangeMeasurement measured = changeMeter.Measure(every, areaMask, static_cast<BYTE>(kThreshold), 2.0f);
  if (!measured.lightCorrected) {
    std::fprintf(stderr, "%dx%d: the light %d %% brighter was not taken out\n", width, height, kBrighter);
    return std::nullopt;
  }
  volatile float sink = 0.0f;
  const std::vector<std::vector<double>> seconds = bench::TimeInRounds(
      {[&] { sink = CompareFrames(); },
       [&] { sink = changeMeter.Measure(every, areaMask, static_cast<BYTE>(kThreshold), 2.0f).difference; }},
      kRounds);
  (void)sink;
  const bench::Spread ratio = bench::RatioSpread(seconds[1], seconds[0]);
  std::printf("%dx%d full mask, the light %d %% brighter (taken out as %+d %%), median ms: plain %.3f, "
              "every option on %.3f\n",
              width, height, kBrighter, measured.lightPercent, bench::SpreadOf(seconds[0]).median * 1e3,
              bench::SpreadOf(seconds[1]).median * 1e3);
  std::printf("1920x1080 full mask: every option on/plain min %.2f median %.2f max %.2f over %d rounds (goal 2.00)\n",
              ratio.min, ratio.median, ratio.max, kRounds);
  return ratio.median;
}

}  // namespace

int main() {
  platform::KeepFreedMemoryForReuse();  // as the program sets its heap up
  const bench::WorkFolder folder("quorvane-bench");
  if (!folder.Entered()) return 1;
  detectorSettings.colorDiffThreshold = kThreshold;
  cv::setNumThreads(1);  // like for like: the comparison runs on one thread

  std::optional<Ratios> last;
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
    WriteFrames(width, height);
    last = MeasureCase(width, height, false);
    if (last) last = MeasureCase(width, height, true);
    if (!last) break;
  }

  if (!last || !MeasureEveryOption(1920, 1080)) return 1;
  std::printf("1920x1080 full mask: ours/OpenCV %.2f ours/single-pass %.2f ours/memcpy %.2f\n", last->toOpenCv,
              last->toSinglePass, last->toMemcpy);
  return 0;
}
