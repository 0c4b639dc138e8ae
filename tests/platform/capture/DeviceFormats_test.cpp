/*
 * Checks how GStreamer caps become a list of camera formats, and what is then derived from that
 * list: the default choice, the number of choices and the text of a rate. Most tests are tables of
 * caps written as text, which FormatsOf parses and passes to FormatsOfCaps. Described turns the
 * result into short lines, so that order, sizes, encodings and rates are compared at once. One
 * test goes the other way, from a choice to caps and back, and another captures standard error to
 * check the lines printed for refused values.
 */
#include "platform/capture/DeviceFormats.h"

#include <gst/gst.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/GStreamer.h"
#include "platform/GstHandles.h"

namespace {

using capture::DeviceFormat;
using capture::DeviceFormatChoice;
using capture::FrameRate;
using capture::FrameSize;

// The caps are released on return, so the formats must not depend on them afterwards. Text that
// does not parse is reported but does not stop the test, since null caps are expected to give an
// empty list.
std::vector<DeviceFormat> FormatsOf(const char* text) {
  platform::EnsureGStreamer();
  const platform::GstCapsPtr caps(gst_caps_from_string(text));
  EXPECT_NE(caps, nullptr) << text;
  return capture::FormatsOfCaps(caps.get());
}

// "640x480 I420 30/1 15/1" per format, for tables that read like the caps.
std::vector<std::string> Described(const std::vector<DeviceFormat>& formats) {
  std::vector<std::string> texts;
  for (const DeviceFormat& format : formats) {
    std::string text = std::to_string(format.size.width) + "x" + std::to_string(format.size.height) + " " +
                       format.encoding;
    // A format without rates ends after its encoding, as in "320x240 NV12", which is how the
    // tables show that no usable rate was found.
    for (const FrameRate& rate : format.rates) {
      // Appended piece by piece: GCC 12 sees a false overlap in " " + std::string (-Wrestrict).
      text += ' ';
      text += std::to_string(rate.numerator);
      text += '/';
      text += std::to_string(rate.denominator);
    }
    texts.push_back(text);
  }
  return texts;
}

// The tables compare whole lists, so a change in order fails as well. In the first case 160x120
// comes last in the caps and first in the result, and the two raw encodings in one list become
// separate formats.
TEST(DeviceFormatsTest, CapsBecomeFormatsBySizeThenConversionCost) {
  struct Case {
    const char* caps;
    std::vector<std::string> formats;
  };
  // In the stepped range 1024x768 is missing because 768 is above the largest height of 720. The
  // rate 25/1 is missing because the range ends at 24/1, which is offered as its top although it
  // is not among the common rates.
  const std::vector<Case> cases = {
      // A webcam: lists expanded, MJPEG ahead of YUY2 and behind I420 at one size, rates fastest first.
      {"video/x-raw, format=(string){YUY2, I420}, width=(int)640, height=(int)480, framerate=(fraction){15/1, 30/1};"
       "image/jpeg, width=(int)1280, height=(int)720, framerate=(fraction)30/1;"
       "image/jpeg, width=(int)640, height=(int)480, framerate=(fraction)30/1;"
       "video/x-raw, format=(string)YUY2, width=(int)160, height=(int)120, framerate=(fraction)30/1",
       {"160x120 YUY2 30/1", "640x480 I420 30/1 15/1", "640x480 MJPEG 30/1", "640x480 YUY2 30/1 15/1",
        "1280x720 MJPEG 30/1"}},
      // Encodings that do not end in BGR here, and memory other than the system's, are left out.
      {"video/x-h264, width=(int)640, height=(int)480; video/x-bayer, format=bggr, width=640, height=480;"
       "video/x-raw(memory:DMABuf), format=NV12, width=640, height=480; video/x-raw, width=640, height=480;"
       "video/x-raw, format=NV12, width=320, height=240",
       {"320x240 NV12"}},
      // Ranges: the common sizes on the step, and the largest; rates within the range and its top.
      {"video/x-raw, format=NV12, width=(int)[ 160, 1280, 16 ], height=(int)[ 120, 720, 8 ],"
       " framerate=(fraction)[ 5/2, 24/1 ]",
       {"160x120 NV12 24/1 20/1 15/1 10/1 5/1", "176x144 NV12 24/1 20/1 15/1 10/1 5/1",
        "320x240 NV12 24/1 20/1 15/1 10/1 5/1", "352x288 NV12 24/1 20/1 15/1 10/1 5/1",
        "640x480 NV12 24/1 20/1 15/1 10/1 5/1", "800x600 NV12 24/1 20/1 15/1 10/1 5/1",
        "1280x720 NV12 24/1 20/1 15/1 10/1 5/1"}},
      // An "anything" range offers the common values alone; a variable rate is no rate.
      {"video/x-raw, format=BGR, width=(int)[ 1, 2147483647 ], height=(int)[ 1, 2147483647 ],"
       " framerate=(fraction)[ 0/1, 2147483647/1 ]",
       {"160x120 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1", "176x144 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1",
        "320x240 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1", "352x288 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1",
        "640x480 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1", "800x600 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1",
        "1024x768 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1", "1280x720 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1",
        "1280x960 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1", "1920x1080 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1",
        "2560x1440 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1", "3840x2160 BGR 60/1 30/1 25/1 20/1 15/1 10/1 5/1"}},
      {"video/x-raw, format=I420, width=320, height=240, framerate=0/1", {"320x240 I420"}},
      // A range with no common value offers its largest; one that holds nothing sensible, its smallest.
      {"video/x-raw, format=I420, width=[ 100, 110 ], height=[ 90, 100 ], framerate=[ 1/1, 3/1 ]",
       {"110x100 I420 3/1"}},
      {"video/x-raw, format=I420, width=[ 9000, 9100 ], height=[ 9000, 9100 ], framerate=[ 300/1, 400/1 ]",
       {"9000x9000 I420 300/1"}},
      {"video/x-raw, format=I420, width=(int)0, height=(int)240", {}},
      {"ANY", {}},
      {"EMPTY", {}},
  };
  // The caps text is attached to failures, since the loop gives every case the same source line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    EXPECT_EQ(Described(FormatsOf(c.caps)), c.formats);
  }
  // Null caps give an empty list, as EMPTY and ANY do in the table.
  EXPECT_TRUE(capture::FormatsOfCaps(nullptr).empty());
}

TEST(DeviceFormatsTest, DefaultIsNearVgaWithTheCheapestPathAtThePreferredRate) {
  struct Case {
    const char* what;
    const char* caps;
    // The rate in a choice is optional and stays empty when the caps name none, as in the last
    // case.
    DeviceFormatChoice choice;
  };
  // Size is decided first, then the rate, then the encoding. In the first case 1280x720 is out
  // because a size within 640 x 480 exists, and MJPEG wins at equal rates. In the third, I420 is
  // cheaper but has just 10 frames per second, so YUY2 at 30 wins. Rates above 30 count only when
  // there is nothing slower: {60, 30, 15} gives 30, and {120, 60} gives 60.
  const std::vector<Case> cases = {
      {"MJPEG beats YUY2 at the same rate",
       "video/x-raw, format=YUY2, width=1280, height=720, framerate=30/1;"
       "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1;"
       "image/jpeg, width=640, height=480, framerate=30/1",
       {{640, 480}, "MJPEG", FrameRate{30, 1}}},
      {"raw I420 beats MJPEG",
       "image/jpeg, width=640, height=480, framerate=30/1; video/x-raw, format=I420, width=640, height=480,"
       " framerate=30/1",
       {{640, 480}, "I420", FrameRate{30, 1}}},
      {"a faster rate beats a cheaper encoding",
       "video/x-raw, format=I420, width=640, height=480, framerate=10/1;"
       "video/x-raw, format=YUY2, width=640, height=480, framerate={30/1, 15/1}",
       {{640, 480}, "YUY2", FrameRate{30, 1}}},
      {"up to 30 frames per second", "video/x-raw, format=NV12, width=320, height=240, framerate={60/1, 30/1, 15/1}",
       {{320, 240}, "NV12", FrameRate{30, 1}}},
      {"only faster: the slowest", "video/x-raw, format=NV12, width=320, height=240, framerate={120/1, 60/1}",
       {{320, 240}, "NV12", FrameRate{60, 1}}},
      {"the largest up to 640 x 480",
       "video/x-raw, format=I420, width=800, height=600, framerate=30/1;"
       "video/x-raw, format=I420, width=160, height=120, framerate=30/1;"
       "video/x-raw, format=I420, width=320, height=240, framerate=30/1",
       {{320, 240}, "I420", FrameRate{30, 1}}},
      {"nothing that small: the smallest",
       "image/jpeg, width=1920, height=1080, framerate=30/1; image/jpeg, width=1280, height=720, framerate=30/1",
       {{1280, 720}, "MJPEG", FrameRate{30, 1}}},
      {"no rate named", "video/x-raw, format=I420, width=352, height=288", {{352, 288}, "I420", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(capture::DefaultChoice(FormatsOf(c.caps)), c.choice);
  }
  // Without formats there is no default, so callers must handle an empty result.
  EXPECT_EQ(capture::DefaultChoice({}), std::nullopt);
}

// Going from a choice to caps and back must lose nothing. The rate 15/2 shows that a fraction
// survives as it is, and the choice without a rate must not gain one.
TEST(DeviceFormatsTest, CapsOfAChoiceOfferExactlyThatChoice) {
  // Called directly because this test makes its caps without FormatsOf, which would otherwise do
  // it.
  platform::EnsureGStreamer();
  for (const DeviceFormatChoice& choice :
       {DeviceFormatChoice{{640, 480}, "MJPEG", FrameRate{30, 1}}, DeviceFormatChoice{{320, 240}, "YUY2", FrameRate{15, 2}},
        DeviceFormatChoice{{176, 144}, "I420", std::nullopt}}) {
    SCOPED_TRACE(choice.encoding);
    const platform::GstCapsPtr caps = capture::CapsOfChoice(choice);
    // Fixed caps have one structure with a single value per field, so negotiation has nothing left
    // to pick.
    EXPECT_TRUE(gst_caps_is_fixed(caps.get()));
    const std::vector<DeviceFormat> formats = capture::FormatsOfCaps(caps.get());
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(capture::ChoiceCount(formats), 1u);
    EXPECT_EQ(capture::DefaultChoice(formats), choice);
  }
}

// A device that announces what no camera delivers: sizes or rates that would overflow what is
// computed from them are left out, each with a line on standard error; the sound ones stay.
TEST(DeviceFormatsTest, SizesAndRatesBeyondTheLimitsAreRefusedWithALine) {
  struct Case {
    const char* caps;
    std::vector<std::string> formats;
    // Null means that nothing at all may be printed.
    const char* line;
  };
  // A size out of range drops the whole format, while a rate out of range drops just that rate:
  // the 640x480 MJPEG format stays, without one. The last case shows that 8192x8192 and 1000/1 are
  // still accepted.
  const std::vector<Case> cases = {
      {"video/x-raw, format=I420, width=100000, height=480, framerate=30/1;"
       "video/x-raw, format=I420, width=640, height=480, framerate=30/1",
       {"640x480 I420 30/1"}, "size 100000 x 480 is out of range"},
      {"video/x-raw, format=YUY2, width=640, height=2147483647", {}, "size 640 x 2147483647 is out of range"},
      {"image/jpeg, width=640, height=480, framerate=2147483647/2", {"640x480 MJPEG"},
       "rate 2147483647/2 is out of range"},
      {"image/jpeg, width=8192, height=8192, framerate=1000/1", {"8192x8192 MJPEG 1000/1"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    // The capture must surround the parsing, where the lines are printed. GoogleTest allows one
    // capture of standard error at a time, so it has to be ended before the next case starts.
    testing::internal::CaptureStderr();
    const std::vector<DeviceFormat> formats = FormatsOf(c.caps);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Described(formats), c.formats);
    if (c.line != nullptr) {
      // Looks for the line within the output, so other messages around it do not matter. The
      // branch below is strict and accepts no output.
      EXPECT_NE(errors.find(std::string("quorvane: camera format refused: ") + c.line), std::string::npos) << errors;
    } else {
      EXPECT_EQ(errors, "");
    }
  }
}

// A format counts once for each of its rates, and once if it has none. In the last case I420 and
// YUY2 have one rate each and MJPEG has two, which makes 4.
TEST(DeviceFormatsTest, ChoicesAreCountedBySizeEncodingAndRate) {
  EXPECT_EQ(capture::ChoiceCount({}), 0u);
  EXPECT_EQ(capture::ChoiceCount(FormatsOf("video/x-raw, format=I420, width=320, height=240")), 1u);
  EXPECT_EQ(capture::ChoiceCount(FormatsOf("video/x-raw, format=I420, width=320, height=240, framerate={30/1, 15/1}")),
            2u);
  EXPECT_EQ(capture::ChoiceCount(FormatsOf("video/x-raw, format={I420, YUY2}, width=320, height=240, framerate=30/1;"
                                           "image/jpeg, width=640, height=480, framerate={30/1, 15/1}")),
            4u);
}

// At most two decimals are shown and trailing zeros are dropped: 30000/1001 is about 29.97003 and
// reads 29.97, while 15/2 reads 7.5 and not 7.50. A denominator of 0 has no value to show and
// gives a question mark.
TEST(DeviceFormatsTest, RatesReadAsCamerasNameThem) {
  const std::pair<FrameRate, const char*> table[] = {{{30, 1}, "30 fps"},       {{15, 2}, "7.5 fps"},
                                                     {{30000, 1001}, "29.97 fps"}, {{1, 20}, "0.05 fps"},
                                                     {{120, 1}, "120 fps"},      {{5, 0}, "?"}};
  for (const auto& [rate, text] : table) EXPECT_EQ(capture::FrameRateText(rate), text);
}

}  // namespace
