/*
 * Checks byte for byte how the capture options and the detector settings are stored together in
 * one small binary file. Tests build a file as a list of encoded fields, join them, write them to
 * disk and load them into the two global structures, or set the globals, save, and compare the
 * bytes. Those globals and the current directory are shared state, so the fixture resets the
 * former and holds a temporary folder for each test. The encoders here are independent of the code
 * under test, so a mistake shared by save and load still shows up as a byte difference.
 */
#include "settings/SettingsFile.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <cinttypes>
#include <cstdio>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"
#include "settings/DetectorSettings.h"

namespace {

// A bare name, resolved against the current directory, so the tests touch the right file only
// while the fixture's temporary folder is in effect.
constexpr char kSettingsFile[] = "QRVN.INI";

// The fields of the settings file in file order.
enum Field : std::size_t {
  // The order is the file format: these values index the lists from DefaultFields and
  // SplitIntoFields, so a moved entry must move in both of those as well.
  kAviWithAudio, kFrameRate, kAviFileName, kPictureFileName,
  kUntilFirstDetection, kTestEvery, kTestIntervalSeconds, kOftenAsPossible,
  kRecordAvi, kOnlyOneAvi, kNewAviEachDetection, kAviLengthSeconds, kMotionAviFileName,
  kTakePicture, kOnlyOnePicture, kNewPictureEachDetection, kMotionPictureFileName,
  kPlaySound, kPlayInLoop, kSoundFileName,
  kExecuteProgram, kExecuteOnce, kExecuteEachDetection, kProgramFileName,
  kCreateProtocol, kProtocolFileName,
  kCheckAgainstStart, kCheckAgainstPrevious, kAreaChangePercent, kColorDiffThreshold,
  // Stands last, so its value is the number of fields, 30.
  kFieldCount
};

// A flag takes four bytes, lowest byte first. Going through an unsigned value keeps the shifts
// well defined for negative input: -1 becomes FF FF FF FF.
Bytes FlagBytes(std::int32_t value) {
  const auto raw = static_cast<std::uint32_t>(value);
  return {static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8),
          static_cast<std::uint8_t>(raw >> 16), static_cast<std::uint8_t>(raw >> 24)};
}

// A number takes two bytes, lowest byte first: 20 gives 14 00, -5 gives FB FF and -32768 gives 00
// 80.
Bytes NumberBytes(std::int16_t value) {
  const auto raw = static_cast<std::uint16_t>(value);
  return {static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8)};
}

// One length byte below 255, else 0xFF and a 16-bit length.
Bytes NameBytes(const std::string& text) {
  Bytes bytes;
  // 0xFF is the mark for a longer length, so 254 is the last length that fits the single byte; 255
  // characters are announced as FF FF 00.
  if (text.size() < 0xFF) {
    bytes.push_back(static_cast<std::uint8_t>(text.size()));
  } else {
    bytes = {0xFF};
    // The cast to a signed number keeps the low 16 bits, so lengths above 32767 still come out
    // right. Lengths from 0xFFFE on must not be passed, because those two words announce wide
    // characters and a 32-bit length.
    Append(bytes, NumberBytes(static_cast<std::int16_t>(text.size())));
  }
  Append(bytes, text);
  return bytes;
}

// 0xFF 0xFFFE, a one-byte count of 16-bit characters, the characters.
Bytes WideNameBytes(const std::string& text) {
  // The count is in characters, not bytes, and must stay below 255. "WIDE.AVI" gives a count of 8
  // followed by 16 bytes, 20 bytes in all.
  Bytes bytes{0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(text.size())};
  // The zero high byte makes a correct 16-bit character only of plain ASCII text.
  for (char c : text) Append(bytes, Bytes{static_cast<std::uint8_t>(c), 0x00});
  return bytes;
}

using Fields = std::vector<Bytes>;

// The expected defaults, one entry per Field value and in that order. 18 flags of 4 bytes, 5
// numbers of 2 and 7 names taking 64 with their length bytes add up to the 146 bytes of the
// default file.
Fields DefaultFields() {
  return {FlagBytes(1), NumberBytes(20), NameBytes("TEST.AVI"), NameBytes("TEST.BMP"),
          FlagBytes(0), FlagBytes(1), NumberBytes(30), FlagBytes(0),
          FlagBytes(0), FlagBytes(1), FlagBytes(0), NumberBytes(10), NameBytes("MOVE_.AVI"),
          FlagBytes(0), FlagBytes(0), FlagBytes(1), NameBytes("MOVE_.BMP"),
          FlagBytes(0), FlagBytes(0), NameBytes("ALARM1.WAV"),
          FlagBytes(0), FlagBytes(1), FlagBytes(0), NameBytes(" "),
          FlagBytes(0), NameBytes("CAM_PROT.TXT"),
          FlagBytes(1), FlagBytes(0), NumberBytes(60), NumberBytes(10)};
}

Bytes Join(const Fields& fields) {
  Bytes bytes;
  for (const auto& field : fields) Append(bytes, field);
  return bytes;
}

// The character at a position depends only on that position and the first letter, repeating after
// 20. A shorter result is therefore a prefix of a longer one, which lets tests compare a cut name
// with Letters(199, 'a').
std::string Letters(std::size_t length, char first) {
  std::string text(length, ' ');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(first + i % 20);
  return text;
}

// Every field away from its default, each name different from the others.
void SetEveryFieldOffDefault(std::size_t nameLength) {
  // Each flag is the opposite of its default, and the last two numbers are the ends of the 16-bit
  // range, so a lost sign or high byte is noticed. Names start with A to G in file order, which
  // exposes two swapped names for any length but 0.
  CaptureOptions& c = captureOptions;
  DetectorSettings& d = detectorSettings;
  c.aviWithAudio = 0;
  c.frameRate = 45;
  CopyName(c.aviFileName, Letters(nameLength, 'A'));
  CopyName(c.pictureFileName, Letters(nameLength, 'B'));
  d.untilFirstDetection = 1;
  d.testEvery = 0;
  d.testIntervalSeconds = 1234;
  d.oftenAsPossible = 1;
  d.recordAvi = 1;
  d.onlyOneAvi = 0;
  d.newAviEachDetection = 1;
  d.aviLengthSeconds = -7;
  CopyName(d.motionAviFileName, Letters(nameLength, 'C'));
  d.takePicture = 1;
  d.onlyOnePicture = 1;
  d.newPictureEachDetection = 0;
  CopyName(d.motionPictureFileName, Letters(nameLength, 'D'));
  d.playSound = 1;
  d.playInLoop = 1;
  CopyName(d.soundFileName, Letters(nameLength, 'E'));
  d.executeProgram = 1;
  d.executeOnce = 0;
  d.executeEachDetection = 1;
  CopyName(d.programFileName, Letters(nameLength, 'F'));
  d.createProtocol = 1;
  CopyName(d.protocolFileName, Letters(nameLength, 'G'));
  d.checkAgainstStart = 0;
  d.checkAgainstPrevious = 1;
  d.areaChangePercent = 32767;
  d.colorDiffThreshold = -32768;
}

// Both macros expect the compared structures to be called a and b, and print the field's name on
// failure. Names need their own macro because they are character arrays: EXPECT_EQ would compare
// addresses, EXPECT_STREQ compares the text up to the terminator.
#define EXPECT_SAME_FIELD(field) EXPECT_EQ(a.field, b.field) << #field
#define EXPECT_SAME_NAME(field) EXPECT_STREQ(a.field, b.field) << #field

// Compares field by field with EXPECT, so one run reports each field that differs. A field added
// to the structure has to be added here too, or the tests will not notice when it is lost.
void ExpectSame(const DetectorSettings& a, const DetectorSettings& b) {
  EXPECT_SAME_FIELD(untilFirstDetection);
  EXPECT_SAME_FIELD(testEvery);
  EXPECT_SAME_FIELD(testIntervalSeconds);
  EXPECT_SAME_FIELD(oftenAsPossible);
  EXPECT_SAME_FIELD(recordAvi);
  EXPECT_SAME_FIELD(onlyOneAvi);
  EXPECT_SAME_FIELD(newAviEachDetection);
  EXPECT_SAME_FIELD(aviLengthSeconds);
  EXPECT_SAME_NAME(motionAviFileName);
  EXPECT_SAME_FIELD(takePicture);
  EXPECT_SAME_FIELD(onlyOnePicture);
  EXPECT_SAME_FIELD(newPictureEachDetection);
  EXPECT_SAME_NAME(motionPictureFileName);
  EXPECT_SAME_FIELD(playSound);
  EXPECT_SAME_FIELD(playInLoop);
  EXPECT_SAME_NAME(soundFileName);
  EXPECT_SAME_FIELD(executeProgram);
  EXPECT_SAME_FIELD(executeOnce);
  EXPECT_SAME_FIELD(executeEachDetection);
  EXPECT_SAME_NAME(programFileName);
  EXPECT_SAME_FIELD(createProtocol);
  EXPECT_SAME_NAME(protocolFileName);
  EXPECT_SAME_FIELD(checkAgainstStart);
  EXPECT_SAME_FIELD(checkAgainstPrevious);
  EXPECT_SAME_FIELD(areaChangePercent);
  EXPECT_SAME_FIELD(colorDiffThreshold);
}

void ExpectSame(const CaptureOptions& a, const CaptureOptions& b) {
  EXPECT_SAME_FIELD(aviWithAudio);
  EXPECT_SAME_FIELD(frameRate);
  EXPECT_SAME_NAME(aviFileName);
  EXPECT_SAME_NAME(pictureFileName);
}

class SettingsFileTest : public testing::Test {
 protected:
  // The settings are globals that outlive a test, so they go back to their defaults before each
  // one. The folder member is constructed before this body runs.
  SettingsFileTest() {
    captureOptions = CaptureOptions{};
    ResetDetectorSettings();
  }

  // What a save writes now, read back.
  static Bytes SavedBytes() {
    SaveSettingsFile();
    return ReadFileBytes(kSettingsFile);
  }

  // Replaces the file and loads it over the current globals without resetting them; what a load
  // leaves alone keeps the value the test set before.
  static void LoadBytes(const Bytes& bytes) {
    WriteFileBytes(kSettingsFile, bytes);
    LoadSettingsFile();
  }

  TemporaryWorkingDirectory folder_;
};

TEST_F(SettingsFileTest, DefaultsAreSavedAsThe146ByteFile) {
  const Bytes saved = SavedBytes();
  EXPECT_EQ(saved, Join(DefaultFields()));
  // Asserted rather than expected, because the comparisons below read from both ends of the saved
  // bytes and need them to be long enough.
  ASSERT_EQ(saved.size(), 146u);

  // Spelled out by hand so that the format is also pinned without the encoders: flag 1, number 20
  // (14 00), the name with its length 8, then the length of the next name.
  const Bytes head{0x01, 0x00, 0x00, 0x00, 0x14, 0x00, 0x08, 'T', 'E', 'S', 'T', '.', 'A', 'V', 'I', 0x08};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), saved.begin()));
  // The end of the file in the same way: program name " " as 01 20, flag 0, the 12-character
  // protocol name, flags 1 and 0, then 60 (3C 00) and 10 (0A 00).
  Bytes tail{0x01, 0x20, 0x00, 0x00, 0x00, 0x00, 0x0C};
  Append(tail, std::string("CAM_PROT.TXT"));
  Append(tail, Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x0A, 0x00});
  // Reverse iterators line the two up at their last bytes, so no offset into the file is needed.
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), saved.rbegin()));
  // A default-constructed directory iterator is the end, so the distance is the number of entries
  // in the folder: the settings file alone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(SettingsFileTest, WithoutAFileLoadChangesNothingAndCreatesNothing) {
  // With values off their defaults, a load that fell back to the defaults would be caught as well.
  SetEveryFieldOffDefault(5);
  const DetectorSettings detector = detectorSettings;
  const CaptureOptions capture = captureOptions;
  LoadSettingsFile();
  ExpectSame(detectorSettings, detector);
  ExpectSame(captureOptions, capture);
  EXPECT_FALSE(std::filesystem::exists(kSettingsFile));
}

class SettingsRoundTripTest : public SettingsFileTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(SettingsRoundTripTest, EveryFieldComesBack) {
  SetEveryFieldOffDefault(GetParam());
  const DetectorSettings detector = detectorSettings;
  const CaptureOptions capture = captureOptions;
  SaveSettingsFile();

  // Back to the defaults between save and load, so that the values compared below can only have
  // come from the file.
  captureOptions = CaptureOptions{};
  ResetDetectorSettings();
  LoadSettingsFile();
  ExpectSame(detectorSettings, detector);
  ExpectSame(captureOptions, capture);
}

// An empty name, the shortest one with a character, and the longest that is kept. The empty case
// also shows that an empty stored name replaces a default name.
INSTANTIATE_TEST_SUITE_P(NameLengths, SettingsRoundTripTest, testing::Values(0, 1, 199));

struct NameCase {
  const char* name;
  Bytes stored;
  std::string loaded;
};
// GoogleTest finds this by the argument's namespace and prints the case's name in messages instead
// of a dump of the structure.
void PrintTo(const NameCase& param, std::ostream* out) { *out << param.name; }

class StoredNameTest : public SettingsFileTest, public testing::WithParamInterface<NameCase> {};

TEST_P(StoredNameTest, LoadsAndLaterFieldsComeFromTheRightPlace) {
  Fields fields = DefaultFields();
  fields[kAviFileName] = GetParam().stored;
  // These three fields get values other than their defaults. If the name before them were skipped
  // by the wrong number of bytes, they would be read from the wrong place and not match.
  fields[kPictureFileName] = NameBytes("PIC.BMP");
  fields[kUntilFirstDetection] = FlagBytes(1);
  fields[kColorDiffThreshold] = NumberBytes(77);
  LoadBytes(Join(fields));
  EXPECT_EQ(std::string(captureOptions.aviFileName), GetParam().loaded);
  EXPECT_STREQ(captureOptions.pictureFileName, "PIC.BMP");
  EXPECT_EQ(detectorSettings.untilFirstDetection, 1);
  EXPECT_EQ(detectorSettings.colorDiffThreshold, 77);
}

Bytes ThreeHundredLettersWithWordPrefix() {
  // The word 2C 01 is 0x012C, or 300. All 300 characters must be consumed though 199 are kept, or
  // the next field would start inside the name.
  Bytes bytes{0xFF, 0x2C, 0x01};
  Append(bytes, Letters(300, 'a'));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, StoredNameTest,
    testing::Values(NameCase{"Empty", NameBytes(""), ""},
                    NameCase{"ThreeHundredCutTo199", ThreeHundredLettersWithWordPrefix(), Letters(199, 'a')},
                    NameCase{"Wide", WideNameBytes("WIDE.AVI"), "WIDE.AVI"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, AnyNonZeroFlagLoadsTrueAndIsSavedAsOne) {
  Fields fields = DefaultFields();
  fields[kRecordAvi] = FlagBytes(2);
  // -1 has all bits set and 2 has the lowest bit clear, so neither a test for 1 nor one of the
  // lowest bit alone would pass both.
  fields[kTestEvery] = FlagBytes(-1);
  LoadBytes(Join(fields));
  EXPECT_EQ(detectorSettings.recordAvi, 1);
  EXPECT_EQ(detectorSettings.testEvery, 1);

  fields[kRecordAvi] = FlagBytes(1);
  fields[kTestEvery] = FlagBytes(1);
  EXPECT_EQ(SavedBytes(), Join(fields));
}

class StoredNumberTest : public SettingsFileTest, public testing::WithParamInterface<std::int16_t> {};

TEST_P(StoredNumberTest, LoadsUnchanged) {
  const std::int16_t value = GetParam();
  Fields fields = DefaultFields();
  // The five fields are all the 16-bit numbers in the file, in file order.
  for (Field field : {kFrameRate, kTestIntervalSeconds, kAviLengthSeconds, kAreaChangePercent, kColorDiffThreshold})
    fields[field] = NumberBytes(value);
  LoadBytes(Join(fields));
  EXPECT_EQ(captureOptions.frameRate, value);
  EXPECT_EQ(detectorSettings.testIntervalSeconds, value);
  EXPECT_EQ(detectorSettings.aviLengthSeconds, value);
  EXPECT_EQ(detectorSettings.areaChangePercent, value);
  EXPECT_EQ(detectorSettings.colorDiffThreshold, value);
}

INSTANTIATE_TEST_SUITE_P(ZeroAndNegative, StoredNumberTest, testing::Values(0, -5, -32768));

// Splits a file of names below 255 characters into its 30 fields.
Fields SplitIntoFields(const Bytes& file) {
  // f flag, n number, s name, in file order
  constexpr char kKinds[] = "fnss" "ffnffffns" "fffs" "ffs" "fffs" "fs" "ffnn";
  // Ties the string to the enum at compile time; the 1 taken off is the string's terminating zero.
  static_assert(sizeof kKinds - 1 == kFieldCount);
  Fields fields;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < kFieldCount && offset < file.size(); ++i) {
    // For a name, the byte at the offset is its length and the 1 is that byte itself: 03 'A' 'B'
    // 'C' is a field of 4 bytes.
    const std::size_t size = kKinds[i] == 'f' ? 4 : kKinds[i] == 'n' ? 2 : 1 + file[offset];
    fields.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(offset),
                        file.begin() + static_cast<std::ptrdiff_t>(offset + size));
    offset += size;
  }
  // A mismatch means the kinds do not describe the file, either through bytes left over or a last
  // field running past the end.
  EXPECT_EQ(offset, file.size());
  return fields;
}

// Cut anywhere, a file sets exactly the fields it holds whole; the others keep their values.
TEST_F(SettingsFileTest, AFileCutAnywhereLoadsTheWholeFieldsBeforeTheCut) {
  SetEveryFieldOffDefault(3);
  const Bytes full = SavedBytes();
  const Fields fileFields = SplitIntoFields(full);
  ASSERT_EQ(fileFields.size(), kFieldCount);
  const Fields defaults = DefaultFields();

  // Starts with an empty file and stops one byte short of the whole one. With three-letter names
  // that is 110 bytes, so cuts 0 to 109 are tried.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    captureOptions = CaptureOptions{};
    ResetDetectorSettings();
    LoadBytes(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)));

    Bytes expected;
    std::size_t field = 0;
    // Takes fields while they end at or before the cut. For a cut of 5 the 4-byte flag fits but
    // the 2-byte frame rate would end at 6, so only the flag comes from the file and the rate
    // stays 20.
    for (; field < kFieldCount && expected.size() + fileFields[field].size() <= cut; ++field)
      Append(expected, fileFields[field]);
    for (; field < kFieldCount; ++field) Append(expected, defaults[field]);
    ASSERT_EQ(SavedBytes(), expected) << "cut after " << cut << " bytes";
  }
}

TEST_F(SettingsFileTest, BytesAfterTheLastFieldAreIgnored) {
  Fields fields = DefaultFields();
  fields[kColorDiffThreshold] = NumberBytes(33);
  Bytes bytes = Join(fields);
  // The extra bytes would make sense as the start of another name; the save afterwards must not
  // carry them along.
  Append(bytes, Bytes{0x05, 'x', 0xFF, 0xFF, 0xFF});
  LoadBytes(bytes);
  EXPECT_EQ(detectorSettings.colorDiffThreshold, 33);
  EXPECT_EQ(SavedBytes(), Join(fields));
}

struct DamagedCase {
  const char* name;
  Bytes file;
};
void PrintTo(const DamagedCase& param, std::ostream* out) { *out << param.name; }

class DamagedFileTest : public SettingsFileTest, public testing::WithParamInterface<DamagedCase> {};

// The first two fields are read; the name field and everything after it keep their values.
TEST_P(DamagedFileTest, KeepsTheFieldsFromTheDamageOn) {
  // The current values differ from the 1 and 20 in the damaged files, so the test can tell fields
  // that were read from fields that were kept.
  SetEveryFieldOffDefault(4);
  DetectorSettings detector = detectorSettings;
  CaptureOptions capture = captureOptions;
  capture.aviWithAudio = 1;
  capture.frameRate = 20;
  LoadBytes(GetParam().file);
  ExpectSame(captureOptions, capture);
  ExpectSame(detectorSettings, detector);
}

// A file that ends right after the name field: flag 1, number 20, then the given bytes.
Bytes WithAviName(const Bytes& name) {
  Bytes bytes = FlagBytes(1);
  Append(bytes, NumberBytes(20));
  Append(bytes, name);
  return bytes;
}

// Each name announces more than the file holds: 300 characters with 3 present, 0xFFFFFFFE with 4,
// and 0x7FFFFFFF wide characters with 2 bytes. The last two would also exhaust memory or overflow
// a size if the length were believed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFileTest,
    testing::Values(
        DamagedCase{"PrefixBeyondTheEnd", WithAviName({0xFF, 0x2C, 0x01, 'a', 'b', 'c'})},
        DamagedCase{"HugeLength", WithAviName({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'})},
        DamagedCase{"HugeWideLength",
                    WithAviName({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'})}),
    [](const auto& info) { return std::string(info.param.name); });

// The current size of the address space, from /proc/self/statm (pages).
std::uint64_t AddressSpaceBytes() {
  // The first number in that file is the total program size. If it cannot be read, the result is
  // 0.
  std::uint64_t pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%" SCNu64, &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// A picture file name announced with a length of 1 GB, the file really that long (sparse):
// loading it costs memory for the 199 characters kept, and the fields after it are read.
TEST_F(SettingsFileTest, HugeNameIsReadUpToWhatIsKeptInLittleMemory) {
  constexpr std::uint32_t kAnnounced = 1u << 30;
  Fields fields = DefaultFields();
  fields[kPictureFileName] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x40};  // 0x40000000
  fields[kColorDiffThreshold] = NumberBytes(33);
  Bytes head;
  // The picture name contributes just its 7-byte prefix here; the first 300 of its characters are
  // appended afterwards.
  for (std::size_t field = 0; field <= kPictureFileName; ++field) Append(head, fields[field]);
  const std::string name = Letters(300, 'P');
  Append(head, name);
  Bytes tail;
  for (std::size_t field = kPictureFileName + 1; field < kFieldCount; ++field) Append(tail, fields[field]);
  {
    const int fd = ::open(kSettingsFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    // Where the announced name ends: everything before its first character, plus 1 GB. The head is
    // 322 bytes with 300 of them letters, so the tail starts at 22 + 1073741824.
    const off_t end = static_cast<off_t>(head.size() - name.size() + kAnnounced);
    // Seeking past the end and writing there leaves a hole that reads as zeros and needs no disk
    // space on file systems with sparse files.
    ASSERT_EQ(::lseek(fd, end, SEEK_SET), end);
    ASSERT_EQ(::write(fd, tail.data(), tail.size()), static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }

  // In a child whose address space may grow by 64 MB at most: a gigabyte held for the name
  // fails there.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit is taken relative to the current size because the test program's own mappings
    // already count towards it. It is set in the child, so the parent and later tests keep theirs.
    const rlimit limit{AddressSpaceBytes() + (64u << 20), RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    // No exception may leave the child's branch, or the child would go on as a second copy of the
    // test program. For the same reason each path ends in _exit, which also skips destructors and
    // exit handlers inherited from the parent.
    try {
      LoadSettingsFile();
    } catch (...) {
      ::_exit(3);
    }
    // The protocol name and the threshold lie behind the huge name, so they match only if the full
    // gigabyte was skipped.
    const bool read = std::string(captureOptions.pictureFileName) == name.substr(0, kNameLengthMax) &&
                      detectorSettings.colorDiffThreshold == 33 &&
                      std::string(detectorSettings.protocolFileName) == "CAM_PROT.TXT";
    ::_exit(read ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: fields read wrong; 2: no limit; 3: out of memory";

  // The child's globals went with its process, so the parent loads again and checks its own, this
  // time without the limit.
  LoadSettingsFile();
  EXPECT_EQ(std::string(captureOptions.pictureFileName), name.substr(0, kNameLengthMax));
  EXPECT_EQ(detectorSettings.colorDiffThreshold, 33);
}

TEST_F(SettingsFileTest, AnEmptyFileChangesNothing) {
  // Unlike the cut at 0 bytes above, this starts from values off their defaults and so shows that
  // loading an empty file does not reset them.
  SetEveryFieldOffDefault(2);
  const DetectorSettings detector = detectorSettings;
  const CaptureOptions capture = captureOptions;
  LoadBytes({});
  ExpectSame(detectorSettings, detector);
  ExpectSame(captureOptions, capture);
}

TEST_F(SettingsFileTest, AReadOnlyFileIsLeftAsItWas) {
  const Bytes old{'o', 'l', 'd'};
  WriteFileBytes(kSettingsFile, old);
  // Renaming over a file needs write permission on its folder, not on the file itself. A save that
  // goes through a temporary file has to respect this mode explicitly, and must clean up after
  // giving up.
  ASSERT_EQ(::chmod(kSettingsFile, 0444), 0);
  SetEveryFieldOffDefault(10);
  SaveSettingsFile();
  EXPECT_EQ(ReadFileBytes(kSettingsFile), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, ASaveReplacesAnEarlierLongerFile) {
  // Longer than the 146 bytes saved next, so a save that overwrote without truncating would leave
  // 854 old bytes at the end.
  WriteFileBytes(kSettingsFile, Bytes(1000, 0xAB));
  EXPECT_EQ(SavedBytes(), Join(DefaultFields()));
}

TEST_F(SettingsFileTest, ResetGivesTheDetectorDefaultsAndLeavesTheCaptureOptions) {
  SetEveryFieldOffDefault(8);
  const CaptureOptions capture = captureOptions;
  ResetDetectorSettings();
  ExpectSame(detectorSettings, DetectorSettings{});
  ExpectSame(captureOptions, capture);
  // The comparison above would still pass if the structure's own defaults changed; these literals
  // pin three of them.
  EXPECT_STREQ(detectorSettings.programFileName, " ");
  EXPECT_EQ(detectorSettings.testIntervalSeconds, 30);
  EXPECT_STREQ(detectorSettings.protocolFileName, "CAM_PROT.TXT");
}

}  // namespace
