#include "platform/gdi/BmpStructures.h"

#include <gtest/gtest.h>

#include "platform/gdi/DibFixtures.h"

namespace {

// A BITMAPV5-style header start: every field a different value, little-endian.
Bytes InformationHeaderBytes() {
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
  EXPECT_EQ(header->bfType, 0x4D42);
  EXPECT_EQ(header->bfSize, 0x038436u);
  EXPECT_EQ(header->bfReserved1, 1);
  EXPECT_EQ(header->bfReserved2, 2);
  EXPECT_EQ(header->bfOffBits, 54u);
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
  bytes.insert(bytes.end(), {0x10, 0x20, 0x30, 0x00, 0x00, 0xF8, 0x00, 0x00, 0xAA});
  const auto info = BITMAPINFO::Read(bytes);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->bmiHeader.biWidth, 320);
  ASSERT_EQ(info->bmiColors.size(), 2u);
  EXPECT_EQ(info->bmiColors[0].rgbBlue, 0x10);
  EXPECT_EQ(info->bmiColors[0].rgbGreen, 0x20);
  EXPECT_EQ(info->bmiColors[0].rgbRed, 0x30);
  EXPECT_EQ(ValueOf(info->bmiColors[1]), 0xF800u);
}

TEST(BmpStructures, InformationBlockShorterThanTheHeaderIsRefused) {
  const Bytes bytes = InformationHeaderBytes();
  EXPECT_FALSE(BITMAPINFO::Read(std::span(bytes).first(39)).has_value());
  const auto bare = BITMAPINFO::Read(bytes);
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->bmiColors.empty());
}

TEST(BmpStructures, EntryValueRoundTrips) {
  EXPECT_EQ(ValueOf(RgbQuadOf(0x12345678)), 0x12345678u);
  EXPECT_EQ(RgbQuadOf(0x00FF0000).rgbRed, 0xFF);
}

}  // namespace
