/*
 * Checks how raw bytes become the bitmap header structures. Byte arrays built by hand go through
 * the Read functions, which return an optional: a value with the decoded fields, or nothing when
 * the bytes are too short or the version is unknown. One 40-byte template supplies the information
 * header; the tests extend, cut or patch it to get colour entries, bit masks and the other header
 * sizes. Since its fields all differ, a field read from the wrong offset shows up as a wrong
 * value.
 */
#include "platform/gdi/BmpStructures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/gdi/DibFixtures.h"

namespace {

// A BITMAPV5-style header start: every field a different value, little-endian.
Bytes InformationHeaderBytes() {
  // Only the first 40 bytes are given although biSize says 124. Negative values are in two's
  // complement: -240 is 0xFFFFFF10, stored as 10 FF FF FF.
  return {124, 0, 0, 0,                 // biSize
          0x40, 0x01, 0, 0,             // biWidth 320
          0x10, 0xFF, 0xFF, 0xFF,       // biHeight -240
          1, 0,                         // biPlanes
          8, 0,                         // biBitCount
          3, 0, 0, 0,                   // biCompression
          0x00, 0x2C, 0x01, 0,          // biSizeImage 76800
          0x13, 0x0B, 0, 0,             // biXPelsPerMeter 2835
          0xFE, 0xFF, 0xFF, 0xFF,       // biYPelsPerMeter -2
          100, 0, 0, 0,                 // biClrUsed
          0x01, 0x02, 0x03, 0x04};      // biClrImportant
}

TEST(BmpStructures, FileHeaderFieldsAreLittleEndian) {
  const Bytes bytes = {'B', 'M', 0x36, 0x84, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0x36, 0x00, 0x00, 0x00};
  const auto header = BITMAPFILEHEADER::Read(bytes);
  ASSERT_TRUE(header.has_value());
  // 'B' is 0x42 and comes first, so it is the low byte; 'M' is 0x4D and the high one.
  EXPECT_EQ(header->bfType, 0x4D42);
  EXPECT_EQ(header->bfSize, 0x038436u);
  EXPECT_EQ(header->bfReserved1, 1);
  EXPECT_EQ(header->bfReserved2, 2);
  EXPECT_EQ(header->bfOffBits, 54u);
  // The file header takes 14 bytes, so 13 is the longest input that must be refused.
  EXPECT_FALSE(BITMAPFILEHEADER::Read(std::span(bytes).first(13)).has_value());
}

TEST(BmpStructures, InformationHeaderFieldsAreLittleEndian) {
  const auto header = BITMAPINFOHEADER::Read(InformationHeaderBytes());
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->biSize, 124u);
  EXPECT_EQ(header->biWidth, 320);
  EXPECT_EQ(header->biHeight, -240);
  EXPECT_EQ(header->biPlanes, 1);
  EXPECT_EQ(header->biBitCount, 8);
  EXPECT_EQ(header->biCompression, BI_BITFIELDS);
  EXPECT_EQ(header->biSizeImage, 76800u);
  EXPECT_EQ(header->biXPelsPerMeter, 2835);
  EXPECT_EQ(header->biYPelsPerMeter, -2);
  EXPECT_EQ(header->biClrUsed, 100u);
  EXPECT_EQ(header->biClrImportant, 0x04030201u);
}

TEST(BmpStructures, InformationBlockTakesWholeEntriesAfterFortyBytes) {
  Bytes bytes = InformationHeaderBytes();
  // Nine bytes follow the 40: two whole entries of 4 and one left over, which is dropped. The
  // entries start at byte 40 even though biSize claims 124, and their number comes from the bytes
  // present, not from the 100 in biClrUsed.
  bytes.insert(bytes.end(), {0x10, 0x20, 0x30, 0x00, 0x00, 0xF8, 0x00, 0x00, 0xAA});
  const auto info = BITMAPINFO::Read(bytes);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->bmiHeader.biWidth, 320);
  ASSERT_EQ(info->bmiColors.size(), 2u);
  EXPECT_EQ(info->bmiColors[0].rgbBlue, 0x10);
  EXPECT_EQ(info->bmiColors[0].rgbGreen, 0x20);
  EXPECT_EQ(info->bmiColors[0].rgbRed, 0x30);
  // The entry's bytes 00 F8 00 00 read as a little-endian number give 0xF800, so an entry can also
  // serve as a bit mask.
  EXPECT_EQ(ValueOf(info->bmiColors[1]), 0xF800u);
}

TEST(BmpStructures, InformationBlockShorterThanTheHeaderIsRefused) {
  const Bytes bytes = InformationHeaderBytes();
  // 39 bytes is one short of the header; exactly 40 is accepted and simply has no entries.
  EXPECT_FALSE(BITMAPINFO::Read(std::span(bytes).first(39)).has_value());
  const auto bare = BITMAPINFO::Read(bytes);
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->bmiColors.empty());
}

// The V5-style bytes with the masks after the 40 bytes, then `size` in biSize and cut there.
Bytes HeaderOfSize(std::uint32_t size) {
  Bytes bytes = InformationHeaderBytes();
  bytes.insert(bytes.end(), {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0});
  // At least 4 bytes stay, so the size field itself is whole even for sizes 0 to 3. Bytes added
  // beyond the masks are 0.
  bytes.resize(std::max<std::size_t>(size, 4), 0);
  // Writing the low byte is enough for sizes up to 255, as the template's other three size bytes
  // are 0.
  bytes[0] = static_cast<std::uint8_t>(size);
  return bytes;
}

TEST(BmpStructures, EveryHeaderVersionReadsAsTheFortyByteOne) {
  for (std::uint32_t size : {40u, 52u, 56u, 108u, 124u}) {
    const auto read = InfoHeaderOfAnyVersion::Read(HeaderOfSize(size));
    ASSERT_TRUE(read.has_value()) << size;
    EXPECT_EQ(read->header.biSize, size);
    EXPECT_EQ(read->header.biHeight, -240) << size;
    EXPECT_EQ(read->header.biClrUsed, 100u) << size;
    EXPECT_EQ(read->colourEntrySize, 4u);
    // With 40 bytes the masks lie after the header and are not part of it; from 52 bytes on they
    // are inside, at bytes 40 to 51.
    EXPECT_EQ(read->masks.has_value(), size != 40) << size;
    if (read->masks) {
      EXPECT_EQ(*read->masks, (std::array<DWORD, 3>{0xF800, 0x07E0, 0x001F})) << size;
    }
  }
  // OS/2 2.x, which here has no bit fields (3 is Huffman): fields beyond its end are 0.
  Bytes os2 = HeaderOfSize(24);
  // Byte 16 is the low byte of biCompression: 4 + 4 + 4 + 2 + 2 bytes come before it.
  os2[16] = 1;  // BI_RLE8
  const auto cut = InfoHeaderOfAnyVersion::Read(os2);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->header.biWidth, 320);
  EXPECT_EQ(cut->header.biCompression, BI_RLE8);
  // biSizeImage fills bytes 20 to 23 and just fits in 24; biClrUsed starts at byte 32, so it is
  // missing and reads as 0.
  EXPECT_EQ(cut->header.biSizeImage, 76800u);
  EXPECT_EQ(cut->header.biClrUsed, 0u);
  EXPECT_FALSE(cut->masks.has_value());
  Bytes whole = HeaderOfSize(64);
  whole[16] = 0;
  // At 64 bytes, what follows byte 40 holds other OS/2 fields rather than masks, so the template's
  // mask bytes are cleared and no masks may be reported.
  std::fill(whole.begin() + 40, whole.end(), 0);  // rows bottom first, RGB
  const auto full = InfoHeaderOfAnyVersion::Read(whole);
  ASSERT_TRUE(full.has_value());
  EXPECT_FALSE(full->masks.has_value());
  EXPECT_FALSE(InfoHeaderOfAnyVersion::Read(HeaderOfSize(20)).has_value()) << "compression 3 is Huffman";
  // 20 bytes still include the template's compression 3, but 16 end just before that field, so it
  // falls back to 0, which is BI_RGB.
  const auto shortest = InfoHeaderOfAnyVersion::Read(HeaderOfSize(16));
  ASSERT_TRUE(shortest.has_value());
  EXPECT_EQ(shortest->header.biCompression, BI_RGB);

  // OS/2 1.x: 16-bit sides and 3-byte colours.
  const Bytes core = {12, 0, 0, 0, 0x40, 0x01, 0xF0, 0x00, 1, 0, 8, 0};
  const auto old = InfoHeaderOfAnyVersion::Read(core);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->header.biWidth, 320);
  EXPECT_EQ(old->header.biHeight, 240);
  EXPECT_EQ(old->header.biPlanes, 1);
  EXPECT_EQ(old->header.biBitCount, 8);
  EXPECT_EQ(old->colourEntrySize, 3u);
}

TEST(BmpStructures, UnknownOrCutHeaderVersionsAreRefused) {
  // These fall below the 12-byte core header, between the accepted sizes, or past 124. 13 and 125
  // are one more than a size that is accepted.
  for (std::uint32_t size : {0u, 4u, 11u, 13u, 41u, 64u + 4u, 100u, 125u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(InfoHeaderOfAnyVersion::Read(HeaderOfSize(size)).has_value()) << size;
  }
  // The header still claims 108 bytes but one is missing, so the claimed size has to be checked
  // against the data.
  Bytes cut = HeaderOfSize(108);
  cut.resize(107);
  EXPECT_FALSE(InfoHeaderOfAnyVersion::Read(cut).has_value());
  // Three bytes cannot even hold the size field.
  EXPECT_FALSE(InfoHeaderOfAnyVersion::Read(Bytes{40, 0, 0}).has_value());
}

TEST(BmpStructures, EntryValueRoundTrips) {
  // Four different bytes, so a swapped or lost byte, the unused top one included, would show.
  EXPECT_EQ(ValueOf(RgbQuadOf(0x12345678)), 0x12345678u);
  EXPECT_EQ(RgbQuadOf(0x00FF0000).rgbRed, 0xFF);
}

}  // namespace
