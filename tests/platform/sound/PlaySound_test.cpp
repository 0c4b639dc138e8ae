/*
 * Plays small generated WAV files through PlaySoundA and judges the result by the bytes that
 * arrive in a file. An environment variable holds a GStreamer sink description, which has to be
 * set before the play it is meant for. The fixture points it at played.raw in a temporary working
 * directory, and single tests swap in another file or a broken sink. Tests of asynchronous plays
 * poll the growing file, stop the sound where needed and then compare the content with the
 * original samples.
 */
#include "platform/sound/PlaySound.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures/TemporaryWorkingDirectory.h"
#include "fixtures/WaitFor.h"
#include "fixtures/WavFixture.h"

namespace {

using namespace std::chrono_literals;

// A loop has no end to wait for, so it is always combined with SND_ASYNC here.
constexpr DWORD kLoop = SND_FILENAME | SND_LOOP | SND_ASYNC;

// Every test names its sink, because the machines that run the tests may have no sound card. A
// file sink that keeps to the clock takes the samples at the pace of a sound card; unbuffered, so
// that the file holds what was played the moment the sound is stopped.
void PlayInto(const std::string& output) {
  // The location is relative, so the file is created in the current directory.
  const std::string sink = "filesink sync=true buffer-mode=unbuffered location=" + output;
  // The last argument makes setenv replace an earlier value, which tests that switch sinks in
  // mid-play rely on.
  setenv("QUORVANE_AUDIO_SINK", sink.c_str(), 1);
}

// Uses the overload that does not throw. A missing file counts as 0 bytes, so WaitFor can poll
// before the sink has created it.
std::uintmax_t SizeOf(const std::string& name) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(name, missing);
  return missing ? 0 : size;
}

// `played` is `sound` over and over, without gaps; the last time may be cut short.
testing::AssertionResult IsRepetitionOf(const Bytes& played, const Bytes& sound) {
  // The index wraps at the sound's length: with a sound of 4800 bytes, byte 4800 is compared with
  // byte 0 again. An empty `played` passes, so callers check the size separately, and `sound` must
  // not be empty if anything was played.
  for (std::size_t i = 0; i < played.size(); ++i) {
    if (played[i] != sound[i % sound.size()])
      return testing::AssertionFailure() << "byte " << i << " of " << played.size() << " is no repetition of the sound";
  }
  return testing::AssertionSuccess();
}

// The steady clock keeps the measured time independent of changes to the system time.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class PlaySoundTest : public testing::Test {
 protected:
  PlaySoundTest() { PlayInto("played.raw"); }
  ~PlaySoundTest() override {
    // Silences whatever a test left playing, also when an assertion ended it early. This has to
    // happen before the working directory goes away.
    PlaySoundA(nullptr, nullptr, SND_SYNC);
    unsetenv("QUORVANE_AUDIO_SINK");
  }

  // Members are destroyed after the destructor's body, so the directory outlives the last sound.
  TemporaryWorkingDirectory directory_;
};

TEST_F(PlaySoundTest, SynchronousPlayReturnsWhenTheWholeSoundHasPlayed) {
  const Bytes sound = Tone(440, 0.5);
  WriteFileBytes("tone.wav", WavFile(sound));

  EXPECT_EQ(PlaySoundA("tone.wav", nullptr, SND_FILENAME), TRUE);

  // Read without waiting: when a synchronous call returns, all 8000 bytes (4000 samples of 2
  // bytes) must already be there.
  const Bytes played = ReadFileBytes("played.raw");
  EXPECT_EQ(played.size(), sound.size());
  EXPECT_TRUE(IsRepetitionOf(played, sound));
}

TEST_F(PlaySoundTest, AsynchronousPlayWithoutLoopPlaysOnce) {
  const Bytes sound = Tone(440, 0.3);
  WriteFileBytes("tone.wav", WavFile(sound));

  EXPECT_EQ(PlaySoundA("tone.wav", nullptr, SND_FILENAME | SND_ASYNC), TRUE);
  ASSERT_TRUE(WaitFor([&] { return SizeOf("played.raw") >= sound.size(); })) << "the sound did not play to its end";
  // A second time would begin at once; one sound's length shows that none comes.
  std::this_thread::sleep_for(300ms);

  const Bytes played = ReadFileBytes("played.raw");
  EXPECT_EQ(played.size(), sound.size());
  EXPECT_TRUE(IsRepetitionOf(played, sound));
}

TEST_F(PlaySoundTest, LoopRepeatsWithoutGapsUntilSilenced) {
  const Bytes sound = Tone(440, 0.3);
  WriteFileBytes("tone.wav", WavFile(sound));

  EXPECT_EQ(PlaySoundA("tone.wav", nullptr, kLoop), TRUE);
  // More than twice 4800 bytes means that the third pass has begun, so two seams between passes
  // get compared.
  EXPECT_TRUE(WaitFor([&] { return SizeOf("played.raw") > 2 * sound.size(); })) << "the sound did not repeat";
  // A null name plays nothing and stops the current sound.
  EXPECT_EQ(PlaySoundA(nullptr, nullptr, SND_SYNC), TRUE);

  const Bytes played = ReadFileBytes("played.raw");
  EXPECT_GT(played.size(), 2 * sound.size());
  EXPECT_TRUE(IsRepetitionOf(played, sound));
  // At 16000 bytes per second a loop that was still running would add about 8000 bytes in this
  // time.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(SizeOf("played.raw"), played.size()) << "still playing after the silence";
}

TEST_F(PlaySoundTest, NewLoopReplacesThePlayingLoop) {
  const Bytes first = Tone(440, 0.3);
  const Bytes second = Tone(880, 0.3);
  WriteFileBytes("first.wav", WavFile(first));
  WriteFileBytes("second.wav", WavFile(second));

  PlayInto("first.raw");
  EXPECT_EQ(PlaySoundA("first.wav", nullptr, kLoop), TRUE);
  // Without this wait the first loop could be replaced before it had written anything, and the
  // checks on its file would prove nothing.
  EXPECT_TRUE(WaitFor([] { return SizeOf("first.raw") > 0; })) << "the first loop did not play";
  // Only the next play is to use the new sink; the loop that is running keeps writing to
  // first.raw.
  PlayInto("second.raw");
  EXPECT_EQ(PlaySoundA("second.wav", nullptr, kLoop), TRUE);
  // Taken as soon as the second call returns, because the first loop must have stopped by then.
  // Comparing it again after the second sound has repeated gives a survivor time to show.
  const std::uintmax_t firstSize = SizeOf("first.raw");
  EXPECT_TRUE(WaitFor([&] { return SizeOf("second.raw") > 2 * second.size(); })) << "the second loop did not repeat";
  PlaySoundA(nullptr, nullptr, SND_SYNC);

  EXPECT_GT(firstSize, 0u);
  EXPECT_EQ(SizeOf("first.raw"), firstSize) << "the first loop went on playing";
  EXPECT_TRUE(IsRepetitionOf(ReadFileBytes("first.raw"), first));
  const Bytes played = ReadFileBytes("second.raw");
  EXPECT_GT(played.size(), 2 * second.size());
  EXPECT_TRUE(IsRepetitionOf(played, second));
}

TEST_F(PlaySoundTest, UnplayableFileSilencesThePlayingLoop) {
  WriteFileBytes("tone.wav", WavFile(Tone(440, 0.3)));
  EXPECT_EQ(PlaySoundA("tone.wav", nullptr, kLoop), TRUE);
  EXPECT_TRUE(WaitFor([] { return SizeOf("played.raw") > 0; })) << "the loop did not play";

  // The call fails and still has the side effect of stopping the old loop.
  EXPECT_EQ(PlaySoundA("missing.wav", nullptr, kLoop), FALSE);
  const std::uintmax_t played = SizeOf("played.raw");
  std::this_thread::sleep_for(500ms);

  EXPECT_GT(played, 0u);
  EXPECT_EQ(SizeOf("played.raw"), played);
}

struct UnplayableFile {
  const char* what;
  std::optional<Bytes> content;  // none: no file, unless `kind` makes another thing of that name
  // The default lets the cases that are ordinary files leave this field out.
  enum { kFile, kFolder, kFifo } kind = kFile;
};

// Unsigned arithmetic wraps, so every run gets the same bytes. The first is 0, so the data cannot
// pass for a RIFF header.
Bytes Garbage() {
  Bytes bytes;
  for (unsigned i = 0; i < 3000; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 2654435761u >> 13));
  return bytes;
}

// `size` must not exceed the length of `bytes`. A cut at 12 leaves "RIFF", the size and "WAVE"; a
// cut at 24 adds the fmt chunk's 8-byte header and 4 of its 16 bytes.
Bytes Prefix(const Bytes& bytes, std::size_t size) { return Bytes(bytes.begin(), bytes.begin() + size); }

Bytes WithoutDataChunk() {
  // 36 is the 12-byte RIFF header plus the 24 bytes of the fmt chunk, so the cut falls just before
  // "data".
  Bytes file = Prefix(WavFile({}), 36);
  // 28 is 4 + 24. The size is little-endian and below 256, so changing its lowest byte is enough.
  file[4] = 28;  // RIFF size: "WAVE" and the fmt chunk
  return file;
}

TEST_F(PlaySoundTest, UnplayableFilesReturnFalsePromptlyAndPlayNothing) {
  const Bytes tone = Tone(440, 0.3);
  const UnplayableFile cases[] = {
      {"missing file", std::nullopt},
      {"folder", std::nullopt, UnplayableFile::kFolder},
      {"FIFO", std::nullopt, UnplayableFile::kFifo},
      {"empty file", Bytes{}},
      {"garbage bytes", Garbage()},
      {"text", Bytes{'n', 'o', ' ', 's', 'o', 'u', 'n', 'd', '\n'}},
      {"RIFF header alone", Prefix(WavFile(tone), 12)},
      {"cut inside the fmt chunk", Prefix(WavFile(tone), 24)},
      {"no data chunk", WithoutDataChunk()},
      {"data chunk without samples", WavFile({})},
      {"compressed data without a decoder", WavFile(Garbage(), 0x55)},
  };
  for (const UnplayableFile& file : cases) {
    for (const DWORD flags : {SND_FILENAME, kLoop}) {
      SCOPED_TRACE(std::string(file.what) + (flags == kLoop ? ", loop" : ", once"));
      // The previous case may have left a folder or a FIFO under this name.
      std::filesystem::remove_all("sound.wav");
      std::filesystem::remove("played.raw");
      if (file.kind == UnplayableFile::kFolder) std::filesystem::create_directory("sound.wav");
      if (file.kind == UnplayableFile::kFifo) {
        // Opening a FIFO for reading normally blocks until someone writes, and nobody does here.
        // The time limit below catches a player that waits for it.
        ASSERT_EQ(::mkfifo("sound.wav", 0600), 0);
      }
      // Tests whether there is content at all, so the empty file is still created while the
      // missing one is not.
      if (file.content) WriteFileBytes("sound.wav", *file.content);

      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(PlaySoundA("sound.wav", nullptr, flags), FALSE);
      EXPECT_LT(SecondsSince(start), 5.0);
      // Leaves time for a sound that starts late despite the FALSE.
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(SizeOf("played.raw"), 0u);
    }
  }
}

TEST_F(PlaySoundTest, UnusableSinkReturnsFalsePromptly) {
  WriteFileBytes("tone.wav", WavFile(Tone(440, 0.3)));
  // An unknown element, a file that cannot be created, and a chain that starts with its own source
  // and so has no input for the sound.
  const char* const sinks[] = {"no_such_element_here", "filesink location=no/such/folder/played.raw",
                               "fakesrc ! fakesink"};
  for (const char* sink : sinks) {
    for (const DWORD flags : {SND_FILENAME, kLoop}) {
      SCOPED_TRACE(sink);
      setenv("QUORVANE_AUDIO_SINK", sink, 1);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(PlaySoundA("tone.wav", nullptr, flags), FALSE);
      EXPECT_LT(SecondsSince(start), 5.0);
    }
  }
}

TEST_F(PlaySoundTest, SinkThatStopsTakingDataCannotHoldASynchronousPlayForever) {
  WriteFileBytes("tone.wav", WavFile(Tone(440, 0.3)));
  // Prerolls, then waits an hour for the time of its first sample.
  setenv("QUORVANE_AUDIO_SINK", "fakesink sync=true ts-offset=3600000000000", 1);

  const auto start = std::chrono::steady_clock::now();
  // The call gives up waiting and still reports TRUE, because the sound had been started.
  EXPECT_EQ(PlaySoundA("tone.wav", nullptr, SND_FILENAME), TRUE);
  EXPECT_LT(SecondsSince(start), 60.0);
}

TEST_F(PlaySoundTest, ProcessExitsCleanlyWhileALoopPlays) {
  // In this style the child process runs the test again from its start instead of continuing after
  // a bare fork, which is unreliable once there are threads. The child thus has its own fixture
  // and writes its own tone.wav.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteFileBytes("tone.wav", WavFile(Tone(440, 0.3)));
  // std::exit runs the destructors of static objects while the loop is still playing. A crash
  // there would change the exit code or end the child by a signal.
  EXPECT_EXIT(
      {
        PlaySoundA("tone.wav", nullptr, kLoop);
        std::this_thread::sleep_for(400ms);
        // exit() skips this test's own clean-up: the child removes its folder itself.
        std::filesystem::remove_all(directory_.Path());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
