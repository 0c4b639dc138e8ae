/*
 * Checks how the detector's options are read from and written to a text file of "key = value"
 * lines in the working directory. Loading and saving both go through the global detectorOptions: a
 * test fills it or the file, calls LoadOptionsFile or SaveOptionsFile, and compares the two.
 * Complaints are read from captured standard error, where one line stands for one problem. Many
 * tests first fill the global with values that are not the defaults, so that a default found
 * afterwards must come from the load. The fixture supplies a temporary working directory and
 * resets the global, which outlives each test.
 */
#include "settings/OptionsFile.h"

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/SmallDisk.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "settings/DetectorOptions.h"

namespace {

// A relative name, so it means whatever directory is current; one test below changes that on
// purpose.
constexpr char kOptionsFile[] = "QUORVANE.CONF";

// Compares field by field. A new option has to be added here too, or the round-trip tests would
// not notice when it is lost.
bool operator==(const DetectorOptions& a, const DetectorOptions& b) {
  return a.ignoreLightChanges == b.ignoreLightChanges && a.minimumSpeck == b.minimumSpeck &&
         a.minimumTests == b.minimumTests && a.showChanges == b.showChanges &&
         a.preEventSeconds == b.preEventSeconds && a.keepMegabytes == b.keepMegabytes && a.keepDays == b.keepDays;
}

// Every key with a value that is not its default, as a file line.
const char kEveryKeySet[] =
    "ignore_light_changes = yes\nminimum_speck = 40\nminimum_tests = 3\nshow_changes = yes\n"
    "pre_event_seconds = 4\nkeep_megabytes = 2000\nkeep_days = 14\n";

// The same values as kEveryKeySet, in the order of the struct's members. The two must be changed
// together.
DetectorOptions EveryKeySet() { return {true, 40, 3, true, 4, 2000, 14}; }

// Loads the file and returns what the load wrote on standard error.
std::string LoadCapturingErrors() {
  // GetCapturedStderr also ends the capture, so each capture started needs exactly one such call
  // before the next can begin.
  testing::internal::CaptureStderr();
  LoadOptionsFile();
  return testing::internal::GetCapturedStderr();
}

// Strips a carriage return at the end as well as blanks on both sides. A line of nothing but
// blanks gives an empty string.
std::string Trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  const auto last = line.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

// Splits at line ends: "a\n\nb" gives "a", "" and "b". A closing line end adds no empty line and
// an empty text gives no lines at all, so the size can be used as the number of reports.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class OptionsFileTest : public ::testing::Test {
 protected:
  ~OptionsFileTest() override { detectorOptions = DetectorOptions{}; }
  TemporaryWorkingDirectory directory;
};

TEST_F(OptionsFileTest, AMissingFileGivesTheDefaultsWithOneLineAndIsNotMade) {
  // Values left from before must not survive a load that finds no file.
  detectorOptions = EveryKeySet();
  const std::string errors = LoadCapturingErrors();
  EXPECT_TRUE(detectorOptions == DetectorOptions{});
  EXPECT_EQ(LinesOf(errors).size(), 1u) << errors;
  EXPECT_NE(errors.find(kOptionsFile), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(kOptionsFile));
}

TEST_F(OptionsFileTest, EveryKeyIsReadAndAWrittenFileReadsBackTheSame) {
  WriteFileText(kOptionsFile, kEveryKeySet);
  EXPECT_EQ(LoadCapturingErrors(), "");
  EXPECT_TRUE(detectorOptions == EveryKeySet());

  // With the file gone, the save has to write every key itself and cannot lean on lines that were
  // already there.
  std::filesystem::remove(kOptionsFile);
  detectorOptions = {false, 10000, 50, false, 10, 0, 36500};
  const DetectorOptions written = detectorOptions;
  ASSERT_TRUE(SaveOptionsFile());
  // Overwrites the global between saving and loading, so that the match below can only come from
  // the file.
  detectorOptions = EveryKeySet();
  EXPECT_EQ(LoadCapturingErrors(), "");
  EXPECT_TRUE(detectorOptions == written);
}

TEST_F(OptionsFileTest, AnEmptyFileNamesEveryMissingKeyAndStaysEmpty) {
  WriteFileText(kOptionsFile, "");
  detectorOptions = EveryKeySet();
  const std::string errors = LoadCapturingErrors();
  EXPECT_TRUE(detectorOptions == DetectorOptions{});
  const std::vector<std::string> lines = LinesOf(errors);
  // One report for each known key, in the order of OptionKeys(); the loop below pairs them by
  // index.
  ASSERT_EQ(lines.size(), OptionKeys().size()) << errors;
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(OptionKeys()[i].name), std::string::npos) << lines[i];
  EXPECT_EQ(ReadFileText(kOptionsFile), "");
}

TEST_F(OptionsFileTest, ValuesAreReadExactlyOrGiveTheDefaultWithALineNamingKeyAndValue) {
  struct Case {
    const char* line;
    bool good;
    int minimumSpeck;  // what minimum_speck holds afterwards, or -1 when the line is about a flag
    bool ignoreLightChanges;
  };
  // A refused number must give the default, 1. The global is not reset between rows, so this also
  // shows that a load starts from the defaults: after "+25" has left 25 behind, "minimum_speck =
  // 0" must bring back 1.
  const Case cases[] = {
      {"minimum_speck = 1", true, 1, false},
      {"minimum_speck = 10000", true, 10000, false},
      {"minimum_speck=25", true, 25, false},
      {"  minimum_speck   =\t25  \r", true, 25, false},  // CRLF and white space
      {"minimum_speck = 25 # leaves", true, 25, false},  // a comment after the value
      {"minimum_speck = +25", true, 25, false},
      {"minimum_speck = 0", false, 1, false},
      {"minimum_speck = 10001", false, 1, false},
      {"minimum_speck = -3", false, 1, false},
      {"minimum_speck = 25px", false, 1, false},
      {"minimum_speck = 2.5", false, 1, false},
      {"minimum_speck = 99999999999999999999", false, 1, false},
      {"minimum_speck =", false, 1, false},
      {"ignore_light_changes = yes", true, -1, true},
      {"ignore_light_changes = YES", true, -1, true},
      {"ignore_light_changes = no", true, -1, false},
      {"ignore_light_changes = 1", false, -1, false},
      {"ignore_light_changes = true", false, -1, false},
      {"ignore_light_changes = yess", false, -1, false},
  };
  for (const Case& c : cases) {
    // Every other key is present, so that only this line can be reported.
    std::string text;
    for (const std::string& line : LinesOf(kEveryKeySet)) {
      // rfind with position 0 tests for a prefix. A `minimumSpeck` of -1 marks a row about the
      // flag, and this picks which of the two lines the row replaces.
      const bool replaced = line.rfind(c.minimumSpeck >= 0 ? "minimum_speck" : "ignore_light_changes", 0) == 0;
      text += (replaced ? std::string(c.line) : line) + '\n';
    }
    WriteFileText(kOptionsFile, text);
    const std::string errors = LoadCapturingErrors();
    if (c.minimumSpeck >= 0) EXPECT_EQ(detectorOptions.minimumSpeck, c.minimumSpeck) << c.line;
    else EXPECT_EQ(detectorOptions.ignoreLightChanges, c.ignoreLightChanges) << c.line;
    EXPECT_EQ(detectorOptions.minimumTests, 3) << c.line;  // the other keys are untouched
    if (c.good) {
      EXPECT_EQ(errors, "") << c.line;
    } else {
      EXPECT_EQ(LinesOf(errors).size(), 1u) << c.line << ": " << errors;
      // The report quotes the line without the white space around it, so the row is trimmed before
      // the search.
      EXPECT_NE(errors.find(Trimmed(c.line)), std::string::npos) << errors;  // "key = value"
    }
    // Loading only reads: even a line with a bad value stays in the file as the user wrote it.
    EXPECT_EQ(ReadFileText(kOptionsFile), text) << "rewritten for " << c.line;
  }
}

TEST_F(OptionsFileTest, TheLastOfARepeatedKeyHoldsAndEveryRangeEndIsTaken) {
  // minimum_tests is given as 7 and then as 50. The later one holds, and the repetition is not
  // reported as a problem.
  WriteFileText(kOptionsFile,
                "minimum_tests = 7\nminimum_tests = 50\nignore_light_changes = no\nminimum_speck = 1\n"
                "show_changes = no\npre_event_seconds = 10\nkeep_megabytes = 0\nkeep_days = 0\n");
  EXPECT_EQ(LoadCapturingErrors(), "");
  EXPECT_EQ(detectorOptions.minimumTests, 50);
  EXPECT_EQ(detectorOptions.preEventSeconds, 10);
  for (const OptionKey& key : OptionKeys()) {
    // Only whole-number options have a range to test; the field's variant tells them from the
    // flags.
    if (!std::holds_alternative<int DetectorOptions::*>(key.field)) continue;
    EXPECT_EQ(OptionNumber(key, std::to_string(key.minimum)), key.minimum) << key.name;
    EXPECT_EQ(OptionNumber(key, std::to_string(key.maximum)), key.maximum) << key.name;
    EXPECT_EQ(OptionNumber(key, std::to_string(key.minimum - 1)), std::nullopt) << key.name;
    // Widened before adding one, because a maximum equal to the largest int would overflow. For
    // minimum_speck the two refused neighbours are 0 and 10001.
    EXPECT_EQ(OptionNumber(key, std::to_string(static_cast<long long>(key.maximum) + 1)), std::nullopt) << key.name;
  }
}

TEST_F(OptionsFileTest, WritingKeepsCommentsAndUnknownKeysAndReplacesValuesWhereTheyStand) {
  const std::string before =
      "# my camera in the hall\n"
      "\n"
      "minimum_speck = 5  # tuned in June\n"
      "colour_of_overlay = red\n"
      "this line is not an option\n"
      "show_changes = yes\n"
      "ignore_light_changes = maybe\n";
  WriteFileText(kOptionsFile, before);
  (void)LoadCapturingErrors();
  // The options are changed after the load, so each value saved differs from the text in the file,
  // including the "maybe" that the load could not use.
  detectorOptions.minimumSpeck = 60;
  detectorOptions.ignoreLightChanges = true;
  detectorOptions.showChanges = false;
  ASSERT_TRUE(SaveOptionsFile());
  const std::vector<std::string> lines = LinesOf(ReadFileText(kOptionsFile));
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "# my camera in the hall");
  EXPECT_EQ(lines[1], "");
  // Only the value is replaced; the two spaces and the comment behind it stay.
  EXPECT_EQ(lines[2], "minimum_speck = 60  # tuned in June");
  EXPECT_EQ(lines[3], "colour_of_overlay = red");
  EXPECT_EQ(lines[4], "this line is not an option");
  EXPECT_EQ(lines[5], "show_changes = no");
  EXPECT_EQ(lines[6], "ignore_light_changes = yes");
  // The keys it lacked follow, each under a comment that says what it takes.
  const DetectorOptions written = detectorOptions;
  for (const char* key : {"minimum_tests", "pre_event_seconds", "keep_megabytes", "keep_days"}) {
    // The seven original lines keep their places, so the search for an added key starts after
    // them. It also means that the line before a match always exists.
    const auto line = std::find_if(lines.begin() + 7, lines.end(),
                                   [key](const std::string& l) { return l.rfind(std::string(key) + " = ", 0) == 0; });
    ASSERT_NE(line, lines.end()) << key;
    EXPECT_EQ((line - 1)->front(), '#') << key;
  }
  detectorOptions = DetectorOptions{};
  EXPECT_EQ(LoadCapturingErrors(), "");
  EXPECT_TRUE(detectorOptions == written);
}

TEST_F(OptionsFileTest, AGigabyteLineIsSkippedInBoundedMemory) {
  {
    const int descriptor = ::open(kOptionsFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    const std::string head = "minimum_tests = 5\n# a comment that never ends";
    const std::string tail = "\nminimum_speck = 7\n";
    constexpr off_t kGigabyte = off_t{1} << 30;
    ASSERT_EQ(::write(descriptor, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    // A hole reads as a gigabyte of zero bytes, none of them a line end.
    ASSERT_EQ(::pwrite(descriptor, tail.data(), tail.size(), kGigabyte), static_cast<ssize_t>(tail.size()));
    ::close(descriptor);
  }
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const std::string errors = LoadCapturingErrors();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is a high-water mark, counted in kilobytes on Linux, so the limit is 64 megabytes.
  // Reading the long line into memory whole would pass it many times over.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
  EXPECT_EQ(detectorOptions.minimumTests, 5);
  EXPECT_EQ(detectorOptions.minimumSpeck, 7);
  // The long line is reported by its number, and the keys on both sides of it are still read.
  EXPECT_NE(errors.find("line 2"), std::string::npos) << errors;

  ASSERT_TRUE(SaveOptionsFile());
  // Saving drops the overlong line, so the file shrinks from more than a gigabyte to under 4096
  // bytes while the lines around the gap are kept.
  EXPECT_LT(std::filesystem::file_size(kOptionsFile), 4096u);
  const std::string text = ReadFileText(kOptionsFile);
  EXPECT_EQ(text.rfind("minimum_tests = 5\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nminimum_speck = 7\n"), std::string::npos) << text;
}

TEST_F(OptionsFileTest, AFailedWriteLeavesTheFileAsItWas) {
  // The padding sets the size: 142 bytes of keys and 2503 of comment make 2645. One copy fits on
  // the disk of 4096 bytes below, but two need 5290 and do not.
  const std::string before = std::string(kEveryKeySet) + "# " + std::string(2500, 'x') + "\n";
  {
    // A read-only file is the user's decision.
    WriteFileText(kOptionsFile, before);
    ::chmod(kOptionsFile, 0444);
    // Gives the save something to change, so an untouched file really means that nothing was
    // written.
    detectorOptions.minimumSpeck = 99;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(SaveOptionsFile());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(kOptionsFile), std::string::npos);
    EXPECT_EQ(ReadFileText(kOptionsFile), before);
  }
  SmallDisk disk(4096);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  // The options file is opened by its relative name, so entering the small disk is what makes the
  // next save land there.
  std::filesystem::current_path(disk.Path());
  WriteFileText(kOptionsFile, before);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SaveOptionsFile());  // the new file does not fit beside the old one
  (void)testing::internal::GetCapturedStderr();
  // The old content must still be whole after the failure, so it may not be cut short or
  // overwritten before the new text is complete.
  EXPECT_EQ(ReadFileText(kOptionsFile), before);
  // Leaves the small disk before `disk` goes out of scope, since a mount that is a process's
  // current directory counts as busy.
  std::filesystem::current_path(directory.Path());
}

}  // namespace
