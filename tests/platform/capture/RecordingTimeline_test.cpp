// The recording's time leaves out the stretches in which no thread of the process ran, and
// the sound is moved back into step with it only when it is off by more than its tolerance.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/capture/RecordingTimeline.h"
#include "platform/capture/SoundAlignment.h"

namespace {

using capture::RecordingTimeline;
using capture::SoundAlignment;

constexpr std::uint64_t kMs = 1'000'000;

TEST(RecordingTimelineTest, GapBeyondTheLongestLookIsLeftOutForLaterTimesOnly) {
  RecordingTimeline timeline;
  for (std::uint64_t t = 0; t <= 2000 * kMs; t += 50 * kMs) EXPECT_EQ(timeline.Look(t), t) << "no pause while looked at";
  // Stopped from 2 s to 7 s: the looks after it go on from about 2.05 s.
  EXPECT_EQ(timeline.Look(7000 * kMs), 2050 * kMs);
  EXPECT_EQ(timeline.Look(7100 * kMs), 2150 * kMs);
  EXPECT_EQ(timeline.Paused(), 4950 * kMs);
  EXPECT_EQ(timeline.Map(1500 * kMs), 1500 * kMs) << "a time before the pause keeps its place";
  EXPECT_EQ(timeline.Map(4000 * kMs), 2050 * kMs) << "a time within it is its start";
  // A thread that read the clock before the pause and looks late does not undo it.
  EXPECT_EQ(timeline.Look(1900 * kMs), 1900 * kMs);
  EXPECT_EQ(timeline.Look(7200 * kMs), 2250 * kMs);
  // A second pause adds to the first.
  EXPECT_EQ(timeline.Look(10'200 * kMs), 2300 * kMs);
  EXPECT_EQ(timeline.Paused(), (4950 + 2950) * kMs);
}

TEST(SoundAlignmentTest, SoundIsPlacedOnceThenMovedOnlyWhenItIsOffByMoreThanTheTolerance) {
  constexpr int kRate = 1000;  // sample frames a second: one a millisecond
  struct Step {
    std::uint64_t time;      // of the buffer, in ms
    std::uint64_t frames;
    std::uint64_t silence;   // expected
    std::uint64_t skipped;
  };
  const Step steps[] = {
      {300, 100, 300, 0},   // the first: silence before it
      {400, 100, 0, 0},     // in step
      {580, 100, 0, 0},     // 80 ms late: within the tolerance
      {800, 100, 200, 0},   // 200 ms of sound missing before it
      {800, 100, 0, 0},     // a pause's sound, 100 ms early: still within the tolerance
      {800, 100, 0, 100},   // beyond it: left out
      {850, 200, 0, 150},   // partly
      {1050, 100, 0, 0},
  };
  SoundAlignment alignment(kRate);
  std::uint64_t position = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time);
    const SoundAlignment::Placement placement = alignment.Place(step.time * kMs, step.frames, position);
    EXPECT_EQ(placement.silence, step.silence);
    EXPECT_EQ(placement.skipped, step.skipped);
    position += placement.silence + step.frames - placement.skipped;
  }
  EXPECT_EQ(SoundAlignment(kRate).Place(5000 * kMs, 10, 0).silence, 2000u) << "at most two seconds before the first";
  EXPECT_EQ(alignment.Place(SoundAlignment::kNoTime, 10, 0).silence, 0u) << "a buffer without a time follows on";
}

}  // namespace
