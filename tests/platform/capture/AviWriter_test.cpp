// The AVI writer against ffmpeg and GStreamer's avidemux: finished files, files as a crash
// leaves them, files past the RIFF limit, files on a disk that fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/AviProbe.h"
#include "fixtures/FileBytes.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "platform/capture/AviWriter.h"

namespace {

using capture::AviAudioFormat;
using capture::AviError;
using capture::AviVideoFormat;
using capture::AviWriter;

constexpr int kWidth = 34;  // rows of 102 bytes, padded to 104
constexpr int kHeight = 24;
constexpr std::size_t kRowSize = 104;
constexpr int kRate = 10;

// Frame n is grey of value 4n, so that a decoded picture tells which frame it is.
Bytes FramePicture(int number) {
  Bytes picture(kRowSize * kHeight, static_cast<std::uint8_t>(4 * number));
  return picture;
}

// ffmpeg's seek gives the first frame that starts at or after the time asked for.
double StartOfFrame(long number) { return (static_cast<double>(number) - 0.25) / kRate; }

int FrameNumberOf(const Bytes& decoded) {
  if (decoded.size() != static_cast<std::size_t>(3 * kWidth * kHeight)) return -1;
  return decoded[decoded.size() / 2] / 4;
}

std::uint32_t U32At(const Bytes& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::string TagAt(const Bytes& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return "";
  return std::string(reinterpret_cast<const char*>(bytes.data()) + at, 4);
}

// The sizes of the file's top-level RIFF parts, chunk headers included.
std::vector<std::uint64_t> RiffParts(const Bytes& bytes) {
  std::vector<std::uint64_t> parts;
  for (std::size_t at = 0; at + 8 <= bytes.size() && TagAt(bytes, at) == "RIFF";) {
    parts.push_back(8ull + U32At(bytes, at + 4));
    at += static_cast<std::size_t>(parts.back());
  }
  return parts;
}

// Every entry of every super index (indx, OpenDML) names a standard index chunk of its
// stream that lies whole inside the file.
void ExpectSuperIndexesInsideTheFile(const Bytes& bytes) {
  int indexes = 0;
  const std::size_t header = std::min<std::size_t>(bytes.size(), 64 * 1024);
  for (std::size_t at = 0; at + 8 + 24 <= header; ++at) {
    if (TagAt(bytes, at) != "indx") continue;
    ++indexes;
    const std::uint32_t inUse = U32At(bytes, at + 12);
    const std::string stream = TagAt(bytes, at + 16).substr(0, 2);
    EXPECT_GT(inUse, 0u);
    for (std::uint32_t entry = 0; entry < inUse; ++entry) {
      const std::size_t field = at + 8 + 24 + 16 * entry;
      const std::uint64_t offset = U32At(bytes, field) | static_cast<std::uint64_t>(U32At(bytes, field + 4)) << 32;
      const std::uint32_t size = U32At(bytes, field + 8);
      ASSERT_LE(offset + size, bytes.size()) << "stream " << stream << ", segment " << entry;
      EXPECT_EQ(TagAt(bytes, static_cast<std::size_t>(offset)), "ix" + stream) << "segment " << entry;
    }
  }
  EXPECT_GT(indexes, 0);
}

class AviWriterTest : public testing::Test {
 protected:
  std::unique_ptr<AviWriter> Create(const std::string& name, bool withSound,
                                    std::uint64_t largestRiff = AviWriter::kLargestRiff) {
    AviVideoFormat video{kWidth, kHeight, kRate, 1};
    AviAudioFormat audio{2, 8000};
    AviError error = AviError::kCannotCreate;
    auto writer = AviWriter::Create(name, video, withSound ? &audio : nullptr, error, largestRiff);
    EXPECT_EQ(error, AviError::kNone);
    return writer;
  }

  // A tenth of a second of sound after each frame.
  static bool WriteFrames(AviWriter& writer, int first, int count, bool withSound) {
    const Bytes sound(4 * 800, 0x11);
    for (int n = first; n < first + count; ++n) {
      const Bytes picture = FramePicture(n);
      if (!writer.WriteVideoFrame(picture.data(), picture.size())) return false;
      if (withSound && !writer.WriteAudio(sound.data(), sound.size())) return false;
    }
    return true;
  }

  // Plays to the end in both readers, has `frames` frames, and a seek lands on the right one.
  static void ExpectPlayable(const std::string& name, long frames, bool withSound) {
    const AviDecoding decoding = DecodeAvi(name);
    EXPECT_TRUE(decoding.clean) << decoding.errors;
    EXPECT_EQ(decoding.videoFrames, frames);
    EXPECT_TRUE(GStreamerPlays(name, withSound));
    const AviFile file = ProbeAvi(name);
    EXPECT_TRUE(file.readable);
    EXPECT_NEAR(file.duration, static_cast<double>(frames) / kRate, 0.15);
    for (long target : {frames / 2, frames - 1}) {
      EXPECT_EQ(FrameNumberOf(DecodedPicture(name, StartOfFrame(target))), target % 64)
          << "seek to frame " << target;
    }
  }

  TemporaryWorkingDirectory folder_;
};

TEST_F(AviWriterTest, FinishedFileHasItsFramesSoundAndBothIndexes) {
  for (bool withSound : {false, true}) {
    SCOPED_TRACE(withSound ? "with sound" : "video only");
    auto writer = Create("done.avi", withSound);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(WriteFrames(*writer, 0, 40, withSound));
    ASSERT_TRUE(writer->Finish());
    EXPECT_EQ(writer->VideoFrames(), 40u);
    EXPECT_EQ(writer->AudioSamples(), withSound ? 40u * 800 : 0u);
    writer.reset();
    ExpectPlayable("done.avi", 40, withSound);
    const AviFile file = ProbeAvi("done.avi");
    EXPECT_TRUE(file.indexed);
    const AviStream* video = file.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "rawvideo");
    EXPECT_EQ(video->width, kWidth);
    EXPECT_EQ(video->frameRate, "10/1");
    const AviStream* audio = file.Stream("audio");
    ASSERT_EQ(audio != nullptr, withSound);
    if (audio != nullptr) {
      EXPECT_EQ(audio->codec, "pcm_s16le");
      EXPECT_NEAR(audio->duration, 4.0, 0.05);
    }
  }
}

// A copy of the file taken while the writer is still at work is what a crash leaves: the
// chunks after the last Sync, and the piece of one cut off by the crash, are not counted.
TEST_F(AviWriterTest, FileAsACrashLeavesItPlaysWhatItHeldAtTheLastSync) {
  struct Case {
    const char* name;
    std::uint64_t largestRiff;
    int frames;
  };
  for (const Case& c : {Case{"first RIFF", AviWriter::kLargestRiff, 37}, Case{"past two RIFF parts", 40000, 90},
                        Case{"many segments", AviWriter::kLargestRiff, 700}}) {
    SCOPED_TRACE(c.name);
    auto writer = Create("live.avi", true, c.largestRiff);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(WriteFrames(*writer, 0, c.frames, true));
    ASSERT_TRUE(writer->Sync());
    ASSERT_TRUE(WriteFrames(*writer, c.frames, 6, true));
    std::filesystem::copy_file("live.avi", "crashed.avi", std::filesystem::copy_options::overwrite_existing);
    {
      // The start of a chunk that the crash cut short.
      std::ofstream cut("crashed.avi", std::ios::binary | std::ios::app);
      const Bytes start = {'0', '0', 'd', 'c', 0x70, 0x09, 0, 0, 1, 2, 3};
      cut.write(reinterpret_cast<const char*>(start.data()), static_cast<std::streamsize>(start.size()));
    }
    const AviDecoding decoding = DecodeAvi("crashed.avi");
    EXPECT_TRUE(decoding.clean) << decoding.errors;
    EXPECT_GE(decoding.videoFrames, c.frames);
    EXPECT_LE(decoding.videoFrames, c.frames + 6);
    EXPECT_TRUE(GStreamerPlays("crashed.avi", true));
    const AviFile file = ProbeAvi("crashed.avi");
    EXPECT_NEAR(file.duration, static_cast<double>(c.frames) / kRate, 0.15);
    const int middle = c.frames / 2;
    EXPECT_EQ(FrameNumberOf(DecodedPicture("crashed.avi", StartOfFrame(middle))), middle % 64);

    ASSERT_TRUE(writer->Finish());
    writer.reset();
    ExpectPlayable("live.avi", c.frames + 6, true);
  }
}

// Only the frames written as key frames are key frames in idx1 (AVIIF_KEYFRAME) and in the
// OpenDML index (the top bit of a size marks the others).
TEST_F(AviWriterTest, KeyFramesAreMarkedInBothIndexes) {
  auto writer = Create("keys.avi", true);
  ASSERT_NE(writer, nullptr);
  const Bytes sound(4 * 800, 0x11);
  for (int n = 0; n < 12; ++n) {
    const Bytes picture = FramePicture(n);
    ASSERT_TRUE(writer->WriteVideoFrame(picture.data(), picture.size(), n % 4 == 0));
    ASSERT_TRUE(writer->WriteAudio(sound.data(), sound.size()));
  }
  ASSERT_TRUE(writer->Finish());
  writer.reset();
  const Bytes bytes = ReadFileBytes("keys.avi");
  const std::string text(bytes.begin(), bytes.end());

  const std::size_t legacy = text.find("idx1");
  ASSERT_NE(legacy, std::string::npos);
  std::string legacyKeys;
  for (std::size_t at = legacy + 8; at + 16 <= legacy + 8 + U32At(bytes, legacy + 4); at += 16) {
    if (text.compare(at, 4, "00dc") == 0) legacyKeys += (U32At(bytes, at + 4) & 0x10) != 0 ? 'K' : '_';
    else EXPECT_EQ(U32At(bytes, at + 4) & 0x10, 0x10u) << "sound is always a key frame";
  }
  EXPECT_EQ(legacyKeys, "K___K___K___");

  const std::size_t standard = text.find("ix00", text.find("movi"));
  ASSERT_NE(standard, std::string::npos);
  const std::uint32_t inUse = U32At(bytes, standard + 8 + 4);
  ASSERT_EQ(inUse, 12u);
  std::string standardKeys;
  for (std::uint32_t i = 0; i < inUse; ++i) {
    standardKeys += (U32At(bytes, standard + 8 + 24 + 8 * i + 4) & 0x80000000u) == 0 ? 'K' : '_';
  }
  EXPECT_EQ(standardKeys, "K___K___K___");
}

TEST_F(AviWriterTest, FileOfManyRiffPartsPlaysAndSeeksToTheEnd) {
  auto writer = Create("parts.avi", true, 30000);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(WriteFrames(*writer, 0, 150, true));
  ASSERT_TRUE(writer->Finish());
  writer.reset();
  const Bytes bytes = ReadFileBytes("parts.avi");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("AVIX"), std::string::npos);
  ExpectPlayable("parts.avi", 150, true);
}

TEST_F(AviWriterTest, FullDiskEndsTheFileWithItsWholeChunks) {
  SmallDisk disk(256 * 1024);
  ASSERT_TRUE(disk.Ready()) << "neither a tmpfs nor a file size limit";
  const std::string name = disk.File("full.avi");
  auto writer = Create(name, true);
  ASSERT_NE(writer, nullptr);
  int written = 0;
  for (; written < 10000 && WriteFrames(*writer, written, 1, true); ++written) {
    if (written % 10 == 9) writer->Sync();
  }
  ASSERT_LT(written, 10000) << "the disk never filled";
  EXPECT_TRUE(writer->Error() == AviError::kDiskFull || writer->Error() == AviError::kFileTooLarge);
  EXPECT_FALSE(writer->WriteVideoFrame(FramePicture(0).data(), kRowSize * kHeight));
  writer->Finish();
  const long frames = writer->VideoFrames();
  EXPECT_GE(frames, written);
  writer.reset();
  ExpectPlayable(name, frames, true);
}

// Every RIFF part stays within its limit, its index room included, however small the limit.
TEST_F(AviWriterTest, SmallPartLimitCountsTheIndexRoomAndKeepsEveryFrame) {
  for (std::uint64_t limit : {std::uint64_t{60000}, std::uint64_t{120000}, std::uint64_t{400000}}) {
    SCOPED_TRACE(limit);
    auto writer = Create("small.avi", true, limit);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(WriteFrames(*writer, 0, 570, true));
    ASSERT_TRUE(writer->Finish());
    writer.reset();
    const Bytes bytes = ReadFileBytes("small.avi");
    const std::vector<std::uint64_t> parts = RiffParts(bytes);
    std::uint64_t total = 0;
    for (std::uint64_t part : parts) {
      EXPECT_LE(part, limit);
      total += part;
    }
    EXPECT_EQ(total, bytes.size()) << "the parts make the whole file";
    // A frame and its sound take 5.7 KB, the first part its 34 KB header: each part is all but full.
    EXPECT_LE(parts.size(), bytes.size() / (limit - 12000) + 2);
    ExpectSuperIndexesInsideTheFile(bytes);
    ExpectPlayable("small.avi", 570, true);
  }
}

// A disk that fills at any byte of the file, inside a chunk or inside the index room of a
// new segment or part: the file holds its whole chunks, and every index points into it.
TEST_F(AviWriterTest, DiskFullAtAnyPointLeavesIndexesInsideTheFile) {
  for (std::uint64_t room = 96 * 1024; room <= 160 * 1024; room += 4 * 1024) {
    SCOPED_TRACE(room);
    SmallDisk disk(room);
    ASSERT_TRUE(disk.Ready()) << "neither a tmpfs nor a file size limit";
    const std::string name = disk.File("full.avi");
    auto writer = Create(name, true, 20000);
    ASSERT_NE(writer, nullptr);
    int written = 0;
    for (; written < 1000 && WriteFrames(*writer, written, 1, true); ++written) {
    }
    ASSERT_LT(written, 1000) << "the disk never filled";
    writer->Finish();
    const long frames = writer->VideoFrames();
    writer.reset();
    ExpectSuperIndexesInsideTheFile(ReadFileBytes(name));
    const AviDecoding decoding = DecodeAvi(name);
    EXPECT_TRUE(decoding.clean) << decoding.errors;
    EXPECT_EQ(decoding.videoFrames, frames);
  }
}

// A sound stream that got no sound is not in the finished file: no player lists an empty one.
TEST_F(AviWriterTest, SoundStreamWithoutSoundIsLeftOutOfTheFinishedFile) {
  for (std::uint64_t limit : {AviWriter::kLargestRiff, std::uint64_t{30000}}) {
    SCOPED_TRACE(limit);
    auto writer = Create("mute.avi", true, limit);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(WriteFrames(*writer, 0, 40, false));
    ASSERT_TRUE(writer->Finish());
    writer.reset();
    const AviFile file = ProbeAvi("mute.avi");
    EXPECT_TRUE(file.readable);
    EXPECT_EQ(file.streams.size(), 1u);
    EXPECT_EQ(file.Stream("audio"), nullptr);
    const Bytes bytes = ReadFileBytes("mute.avi");
    EXPECT_EQ(U32At(bytes, 32 + 24), 1u) << "the main header counts one stream";
    ExpectPlayable("mute.avi", 40, false);
  }
}

// Past 4 GB: 4.7 GB of 1080p full frames into QUORVANE_BIG_FILE_FOLDER (scripts/soak gives one);
// every offset beyond 32 bits must be right for the last frames to play.
TEST(AviWriterBigFileTest, FilePastFourGigabytesPlaysAndSeeksToItsEnd) {
  const char* folder = std::getenv("QUORVANE_BIG_FILE_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "QUORVANE_BIG_FILE_FOLDER names a folder with 5 GB free";
  const std::string name = std::string(folder) + "/big.avi";
  constexpr int kFrames = 810;  // 6.2 MB each
  AviVideoFormat video{1920, 1080, 30, 1};
  AviError error = AviError::kCannotCreate;
  auto writer = AviWriter::Create(name, video, nullptr, error);
  ASSERT_NE(writer, nullptr);
  Bytes picture(1920 * 3 * 1080);
  for (int n = 0; n < kFrames; ++n) {
    std::fill(picture.begin(), picture.end(), static_cast<std::uint8_t>(n % 200));
    ASSERT_TRUE(writer->WriteVideoFrame(picture.data(), picture.size())) << n;
    if (n % 30 == 29) {
      ASSERT_TRUE(writer->Sync());
    }
  }
  ASSERT_TRUE(writer->Finish());
  writer.reset();
  EXPECT_GT(std::filesystem::file_size(name), 4ull << 30);
  const AviDecoding decoding = DecodeAvi(name);
  EXPECT_TRUE(decoding.clean) << decoding.errors;
  EXPECT_EQ(decoding.videoFrames, kFrames);
  EXPECT_NEAR(ProbeAvi(name).duration, kFrames / 30.0, 0.05);
  EXPECT_TRUE(GStreamerPlays(name, false));
  for (int target : {kFrames / 2, kFrames - 2}) {
    const Bytes shown = DecodedPicture(name, (target - 0.25) / 30);
    ASSERT_EQ(shown.size(), picture.size());
    EXPECT_EQ(shown[shown.size() / 2], target % 200) << "seek to frame " << target;
  }
  std::filesystem::remove(name);
}

}  // namespace
