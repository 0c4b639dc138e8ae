/*
 * Checks the byte format and the failure behaviour of CArchive by going through a real file in a
 * temporary folder. Store runs a callback on a storing archive and returns the bytes that reached
 * the file; Load puts given bytes into the file and runs a callback on a loading archive. Round
 * trips chain the two, while the wide, malformed and shortened strings are built by hand and only
 * loaded. Many cases place an integer after the string, so a reader that stops at the wrong byte
 * is caught by the field that follows.
 */
#include "platform/files/Archive.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/FileBytes.h"
#include "fixtures/TemporaryWorkingDirectory.h"

namespace {

constexpr char kFileName[] = "data.bin";

// Returns a value, so it can use EXPECT but not ASSERT, which needs a void function. The inner
// block destroys the archive and then the file before the bytes are read back.
Bytes Store(const std::function<void(CArchive&)>& write) {
  {
    CFile file;
    EXPECT_TRUE(file.Open(kFileName, CFile::modeCreate | CFile::modeWrite));
    CArchive archive(&file, CArchive::store);
    write(archive);
    EXPECT_TRUE(archive.Close());
  }
  return ReadFileBytes(kFileName);
}

// An ASSERT that fails inside the callback leaves just the callback; Load and the test then run on
// to their ends.
void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  WriteFileBytes(kFileName, bytes);
  CFile file;
  ASSERT_TRUE(file.Open(kFileName, CFile::modeRead));
  CArchive archive(&file, CArchive::load);
  read(archive);
}

// Repeats a to z, so Pattern(28) ends in "ab". Lost or shifted bytes change the text unless the
// shift is a multiple of 26.
std::string Pattern(std::size_t length) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// Puts the low byte of each unit first: 0x00E9 becomes E9 00.
Bytes WideUnits(std::initializer_list<std::uint16_t> units) {
  Bytes bytes;
  for (auto unit : units) {
    bytes.push_back(static_cast<std::uint8_t>(unit));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

class ArchiveTest : public testing::Test {
  TemporaryWorkingDirectory folder_;
};

TEST_F(ArchiveTest, IntegersAreLittleEndianAndRoundTrip) {
  const Bytes bytes = Store([](CArchive& archive) {
    EXPECT_TRUE(archive.WriteInt32(0x12345678));
    EXPECT_TRUE(archive.WriteInt32(-1));
    EXPECT_TRUE(archive.WriteInt32(std::numeric_limits<std::int32_t>::min()));
    EXPECT_TRUE(archive.WriteInt16(0x1234));
    EXPECT_TRUE(archive.WriteInt16(-5));
    EXPECT_TRUE(archive.WriteInt16(std::numeric_limits<std::int16_t>::min()));
  });
  // The low byte comes first and negatives are in two's complement: -5 as 16 bits is 0xFFFB,
  // stored as FB FF.
  EXPECT_EQ(bytes, (Bytes{0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80,
                          0x34, 0x12, 0xFB, 0xFF, 0x00, 0x80}));

  Load(bytes, [](CArchive& archive) {
    std::int32_t a = 0, b = 0, c = 0;
    std::int16_t d = 0, e = 0, f = 0;
    ASSERT_TRUE(archive.ReadInt32(a) && archive.ReadInt32(b) && archive.ReadInt32(c));
    ASSERT_TRUE(archive.ReadInt16(d) && archive.ReadInt16(e) && archive.ReadInt16(f));
    EXPECT_EQ(a, 0x12345678);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(d, 0x1234);
    EXPECT_EQ(e, -5);
    EXPECT_EQ(f, std::numeric_limits<std::int16_t>::min());
    // Three 4-byte and three 2-byte integers have used up all 18 bytes, so this read meets the end
    // of the file.
    EXPECT_FALSE(archive.ReadInt16(d));
    EXPECT_EQ(d, 0x1234) << "a failed read leaves its target alone";
  });
}

struct PrefixCase {
  std::size_t length;
  Bytes prefix;
};
// GoogleTest finds this overload by the parameter's type and prints the length in its messages
// instead of the whole struct.
void PrintTo(const PrefixCase& param, std::ostream* out) { *out << "length " << param.length; }

class StringPrefixTest : public ArchiveTest, public testing::WithParamInterface<PrefixCase> {};

TEST_P(StringPrefixTest, WritesTheShortestPrefixAndReadsItBack) {
  const auto& [length, prefix] = GetParam();
  const std::string text = Pattern(length);
  const Bytes bytes = Store([&](CArchive& archive) {
    EXPECT_TRUE(archive.WriteString(text));
    EXPECT_TRUE(archive.WriteInt16(0x0BAD));
  });

  Bytes expected = prefix;
  Append(expected, text);
  Append(expected, Bytes{0xAD, 0x0B});
  // The size is compared first and the content through a plain bool, so that a failure does not
  // print both vectors, which exceed 74,000 bytes in the longest case.
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);

  Load(bytes, [&](CArchive& archive) {
    std::string read;
    std::int16_t after = 0;
    ASSERT_TRUE(archive.ReadString(read));
    EXPECT_TRUE(read == text);
    ASSERT_TRUE(archive.ReadInt16(after));
    EXPECT_EQ(after, 0x0BAD) << "the string's end is where the next field starts";
  });
}

// The lengths sit on both sides of each change of form. One byte serves up to 254, because FF
// announces a 16-bit length: 300 is 0x012C, stored as FF 2C 01. That form ends at 0xFFFD, because
// FF FE FF opens a wide string and FF FF FF announces a 32-bit length, so 0xFFFE already takes
// seven bytes of prefix.
INSTANTIATE_TEST_SUITE_P(
    EveryPrefixForm, StringPrefixTest,
    testing::Values(PrefixCase{0, {0x00}}, PrefixCase{1, {0x01}}, PrefixCase{254, {0xFE}},
                    PrefixCase{255, {0xFF, 0xFF, 0x00}}, PrefixCase{300, {0xFF, 0x2C, 0x01}},
                    PrefixCase{0xFFFD, {0xFF, 0xFD, 0xFF}},
                    PrefixCase{0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
                    PrefixCase{0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
                    PrefixCase{0x12345, {0xFF, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}}));

// The file bytes hold the marker, the length and the units; the expected text is UTF-8.
struct WideCase {
  const char* name;
  Bytes file;
  std::string text;
};
void PrintTo(const WideCase& param, std::ostream* out) { *out << param.name; }

class WideStringTest : public ArchiveTest, public testing::WithParamInterface<WideCase> {};

TEST_P(WideStringTest, BecomesEightBitText) {
  Bytes file = GetParam().file;
  Append(file, Bytes{0x2A, 0x00});
  // The lambda can call GetParam without a capture because it is a static member of
  // WithParamInterface.
  Load(file, [](CArchive& archive) {
    std::string text;
    std::int16_t after = 0;
    ASSERT_TRUE(archive.ReadString(text));
    EXPECT_EQ(text, GetParam().text);
    ASSERT_TRUE(archive.ReadInt16(after));
    EXPECT_EQ(after, 0x2A);
  });
}

// The prefix after the FF FE FF marker counts 16-bit units, not bytes or characters: the two units
// of "Latin" take four bytes, and one surrogate pair counts as 2.
Bytes WidePrefixed(const Bytes& prefix, const Bytes& units) {
  Bytes bytes{0xFF, 0xFE, 0xFF};
  Append(bytes, prefix);
  Append(bytes, units);
  return bytes;
}

Bytes ThreeHundredWideLetters() {
  Bytes units;
  for (std::size_t i = 0; i < 300; ++i) Append(units, WideUnits({static_cast<std::uint16_t>('a' + i % 26)}));
  return units;
}

// 0x00E9 turns into the two bytes C3 A9. The pair D83D DE00 joins into U+1F600, four bytes in
// UTF-8, while a low surrogate with no partner turns into a question mark and the letter after it
// survives.
INSTANTIATE_TEST_SUITE_P(
    Forms, WideStringTest,
    testing::Values(
        WideCase{"Empty", WidePrefixed({0x00}, {}), ""},
        WideCase{"Ascii", WidePrefixed({0x03}, WideUnits({'A', 'b', '.'})), "Ab."},
        WideCase{"Latin", WidePrefixed({0x02}, WideUnits({0x00E9, 'x'})), "\xC3\xA9x"},
        WideCase{"SurrogatePair", WidePrefixed({0x02}, WideUnits({0xD83D, 0xDE00})), "\xF0\x9F\x98\x80"},
        WideCase{"LoneSurrogate", WidePrefixed({0x02}, WideUnits({0xDC00, 'z'})), "?z"},
        WideCase{"WordPrefix", WidePrefixed({0xFF, 0x2C, 0x01}, ThreeHundredWideLetters()), Pattern(300)}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  Bytes file;
};
void PrintTo(const BadCase& param, std::ostream* out) { *out << param.name; }

class BadStringTest : public ArchiveTest, public testing::WithParamInterface<BadCase> {};

TEST_P(BadStringTest, FailsWithoutTouchingTheTargetAndStaysFailed) {
  Load(GetParam().file, [](CArchive& archive) {
    // Both targets start with recognisable values, so a partial result written before the failure
    // was noticed would show.
    std::string text = "kept";
    EXPECT_FALSE(archive.ReadString(text));
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(archive.Failed());
    std::int16_t number = 7;
    EXPECT_FALSE(archive.ReadInt16(number));
    EXPECT_EQ(number, 7);
  });
}

// Where bytes remain after the failure, the integer read afterwards fails only because the
// archive stays failed.
INSTANTIATE_TEST_SUITE_P(
    Malformed, BadStringTest,
    testing::Values(BadCase{"Empty", {}},
                    BadCase{"ByteLengthBeyondEnd", {0x05, 'a', 'b'}},
                    BadCase{"CutInWordLength", {0xFF, 0x2C}},
                    BadCase{"WordLengthBeyondEnd", {0xFF, 0x2C, 0x01, 'a', 'b', 'c'}},
                    BadCase{"CutInLongLength", {0xFF, 0xFF, 0xFF, 0x00}},
                    BadCase{"HugeLongLength", {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b'}},
                    BadCase{"WideBeyondEnd", {0xFF, 0xFE, 0xFF, 0x05, 'a', 0x00, 'b', 0x00}},
                    BadCase{"WideHuge", {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
                    BadCase{"WideCutInCharacter", {0xFF, 0xFE, 0xFF, 0x02, 'a', 0x00, 'b'}},
                    BadCase{"TwoWideMarkers", {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00, 0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

// Describes a read with a limit: keep is the limit passed to ReadString and kept is the text it
// should return.
struct KeptString {
  const char* name;
  Bytes stored;  // the string's bytes; an int16 of 0x1234 follows them
  std::size_t keep;
  std::string kept;
};
void PrintTo(const KeptString& k, std::ostream* out) { *out << k.name; }

// Writes the 32-bit form whatever the length: 10000 is 0x2710, stored as FF FF FF 10 27 00 00. The
// writer would pick a shorter prefix for it, so the row also shows that the reader accepts a
// longer one than necessary.
Bytes WithLength32(std::uint32_t length, const Bytes& text) {
  Bytes bytes{0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
              static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  Append(bytes, text);
  return bytes;
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The count must stay below 255, since FF in that place announces a 16-bit length.
Bytes WideWithLength8(std::initializer_list<std::uint16_t> units) {
  Bytes bytes{0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(units.size())};
  Append(bytes, WideUnits(units));
  return bytes;
}

class KeptStringTest : public ArchiveTest, public testing::WithParamInterface<KeptString> {};

TEST_P(KeptStringTest, KeepsItsStartAndSkipsTheRestToTheNextField) {
  const KeptString& row = GetParam();
  Bytes bytes = row.stored;
  Append(bytes, Bytes{0x34, 0x12});
  Load(bytes, [&row](CArchive& archive) {
    std::string text;
    ASSERT_TRUE(archive.ReadString(text, row.keep));
    EXPECT_EQ(text, row.kept);
    std::int16_t next = 0;
    // The skipped part has to be consumed exactly: stopping one byte early or late would give
    // another number here or leave a wrong count below.
    EXPECT_TRUE(archive.ReadInt16(next));
    EXPECT_EQ(next, 0x1234);
    EXPECT_EQ(archive.BytesRemaining(), 0u);
  });
}

// In "\x05hello" the escape ends at the h, which is not a hex digit; a text starting with a to f
// would be swallowed into the length byte. For the last row a limit of 2 falls inside the
// surrogate pair when counted in units, and both halves are still returned.
INSTANTIATE_TEST_SUITE_P(
    Strings, KeptStringTest,
    testing::Values(KeptString{"ShortIsWhole", TextBytes("\x05hello"), 199, "hello"},
                    KeptString{"LongerThanTheBuffer", WithLength32(10000, TextBytes(Pattern(10000))), 199,
                               Pattern(199)},
                    KeptString{"NothingKept", TextBytes("\x05hello"), 0, ""},
                    KeptString{"Wide", WideWithLength8({'a', 'b', 'c', 'd'}), 2, "ab"},
                    // A pair cut in two would become another character.
                    KeptString{"WideKeepsItsPairWhole", WideWithLength8({'a', 0xD83D, 0xDE00, 'b'}), 2,
                               "a\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, ReadsAndWritesAcrossTheBufferInAnyPieceSizes) {
  std::string data(3 * CArchive::kBufferSize + 123, '\0');
  // The i / 256 term moves each block of 256 bytes on by one. Without it the data would repeat
  // every 256 bytes, and a piece taken from the wrong block could look right.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 256);
  const std::size_t pieces[] = {1, 4095, 3, 5000, 17};

  // Cycles through the piece sizes until all data is covered, cutting the last piece to what is
  // left. The first two pieces end at offset 4096, and the 5000-byte one crosses several
  // boundaries of smaller blocks.
  auto inPieces = [&](const std::function<bool(std::size_t offset, std::size_t size)>& step) {
    std::size_t offset = 0;
    for (std::size_t i = 0; offset < data.size(); ++i) {
      const std::size_t size = std::min(pieces[i % std::size(pieces)], data.size() - offset);
      ASSERT_TRUE(step(offset, size)) << "at " << offset;
      offset += size;
    }
  };

  const Bytes bytes = Store([&](CArchive& archive) {
    inPieces([&](std::size_t offset, std::size_t size) { return archive.WriteBytes(data.data() + offset, size); });
  });
  EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == data);

  Load(bytes, [&](CArchive& archive) {
    std::string read(data.size(), '\0');
    inPieces([&](std::size_t offset, std::size_t size) { return archive.ReadBytes(read.data() + offset, size); });
    EXPECT_TRUE(read == data);
    EXPECT_EQ(archive.BytesRemaining(), 0u);
    char extra;
    EXPECT_FALSE(archive.ReadBytes(&extra, 1));
  });
}

TEST_F(ArchiveTest, BytesRemainingCountsBufferAndFile) {
  Load(Bytes(5000, 0x11), [](CArchive& archive) {
    EXPECT_EQ(archive.BytesRemaining(), 5000u);
    std::int32_t value;
    ASSERT_TRUE(archive.ReadInt32(value));
    // The count falls by the 4 bytes handed out, however many the archive has already taken from
    // the file.
    EXPECT_EQ(archive.BytesRemaining(), 4996u);
  });
}

TEST_F(ArchiveTest, AWriterThatCannotWriteReportsItAndStaysFailed) {
  WriteFileBytes(kFileName, {});
  CFile file;
  ASSERT_TRUE(file.Open(kFileName, CFile::modeRead));
  // The file is open for reading, so the failure appears when the buffer is passed on to it. The
  // first write therefore succeeds, and the second fails because the archive remembers the failed
  // flush.
  CArchive archive(&file, CArchive::store);
  EXPECT_TRUE(archive.WriteInt32(1)) << "still in the buffer";
  EXPECT_FALSE(archive.Flush());
  EXPECT_FALSE(archive.WriteInt32(1));
  EXPECT_FALSE(archive.Close());
}

TEST_F(ArchiveTest, AWriterFlushesFullBuffersAndTheRestOnClose) {
  CFile file;
  ASSERT_TRUE(file.Open(kFileName, CFile::modeCreate | CFile::modeWrite));
  CArchive archive(&file, CArchive::store);
  // Ten bytes more than one buffer: the full buffer reaches the file during the write, and the ten
  // wait for Close.
  const std::string block(CArchive::kBufferSize + 10, 'x');
  ASSERT_TRUE(archive.WriteBytes(block.data(), block.size()));
  EXPECT_EQ(file.GetLength(), CArchive::kBufferSize);
  ASSERT_TRUE(archive.Close());
  EXPECT_EQ(file.GetLength(), block.size());
}

TEST_F(ArchiveTest, AnArchiveWithoutAnOpenFileFailsEverything) {
  CFile closed;
  CArchive reader(&closed, CArchive::load);
  std::int32_t value = 3;
  EXPECT_FALSE(reader.ReadInt32(value));
  EXPECT_EQ(value, 3);
  CArchive writer(&closed, CArchive::store);
  // Unlike the archive over a read-only file, this one refuses the first write instead of
  // buffering it.
  EXPECT_FALSE(writer.WriteInt32(1));
  EXPECT_FALSE(writer.Close());
}

TEST_F(ArchiveTest, AReaderDoesNotWriteAndAWriterDoesNotRead) {
  Load({1, 2, 3, 4}, [](CArchive& archive) { EXPECT_FALSE(archive.WriteInt16(1)); });
  CFile file;
  ASSERT_TRUE(file.Open(kFileName, CFile::modeCreate | CFile::modeWrite));
  CArchive writer(&file, CArchive::store);
  std::int16_t value;
  EXPECT_FALSE(writer.ReadInt16(value));
  // Nothing was written, yet Close reports failure: the refused read has put the archive into its
  // failed state.
  EXPECT_FALSE(writer.Close());
}

}  // namespace
