/*
 * Checks memory contexts and the objects selected into them: bitmaps, pens and palettes. Pictures
 * are made from a colour function, selected into a context, changed by block copies or lines, and
 * read back pixel by pixel against a second function or a set of points. Much of it concerns the
 * contract of the calls: what selecting hands back, what is refused, and what stays held after a
 * refusal or a deletion. A context must be created before a selection takes effect, and it needs a
 * bitmap before pixels can be set.
 */
#include "platform/gdi/DeviceContext.h"

#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "platform/gdi/DibFixtures.h"

namespace {

const COLORREF kGrey = RGB(90, 90, 90);
const COLORREF kWhite = RGB(255, 255, 255);

// A 32-bit top-down picture whose pixel (x, y) has colour(x, y).
void MakePicture(CBitmap& bitmap, int width, int height, const std::function<COLORREF(int, int)>& colour) {
  Bytes bits;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF c = colour(x, y);
      // Stored as blue, green, red and a filler byte. At 4 bytes a pixel the rows need no padding.
      bits.insert(bits.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
  }
  // A failure here leaves this helper but not the test that called it.
  ASSERT_TRUE(bitmap.CreateDIBitmap(Info(width, -height, 32), bits));
}

COLORREF SourceColour(int x, int y) {
  // Red tells the column and green the row, so a shifted copy shows. In the 4 x 4 picture row 3
  // gives 20 + 300 = 320, which wraps to 64 in a byte and still differs from rows 0 to 2 (20, 120,
  // 220).
  return RGB(static_cast<BYTE>(10 + 50 * x), static_cast<BYTE>(20 + 100 * y), 7);
}

// A memory context holding a picture.
struct MemoryPicture {
  MemoryPicture(int width, int height, const std::function<COLORREF(int, int)>& colour) {
    MakePicture(bitmap, width, height, colour);
    // EXPECT is used because a constructor cannot contain an ASSERT.
    EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
    dc.SelectObject(&bitmap);
  }
  // Declared before the context, so it is destroyed after the context it is selected into.
  CBitmap bitmap;
  CDC dc;
};

MemoryPicture Plain(int width, int height, COLORREF colour) {
  // Returned as a temporary, so it is built directly in the caller's variable. The context
  // remembers the bitmap's address, which a move would change.
  return MemoryPicture(width, height, [colour](int, int) { return colour; });
}

// Every pixel of `dc` in a width x height picture is expected(x, y).
void ExpectPixels(const CDC& dc, int width, int height, const std::function<COLORREF(int, int)>& expected) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) EXPECT_EQ(dc.GetPixel(x, y), expected(x, y)) << "at " << x << "," << y;
  }
}

TEST(BitBlt, CopiesTheBlockOneToOne) {
  MemoryPicture source(3, 2, SourceColour);
  MemoryPicture target = Plain(6, 5, kGrey);
  EXPECT_TRUE(target.dc.BitBlt(2, 1, 3, 2, &source.dc, 0, 0, SRCCOPY));
  ExpectPixels(target.dc, 6, 5, [](int x, int y) {
    // The block covers columns 2 to 4 and rows 1 to 2; pixel (2, 1) comes from source (0, 0).
    return x >= 2 && x < 5 && y >= 1 && y < 3 ? SourceColour(x - 2, y - 1) : kGrey;
  });
}

TEST(BitBlt, LeavesOutWhatLiesOutsideEitherPicture) {
  MemoryPicture source(3, 2, SourceColour);
  MemoryPicture target = Plain(6, 5, kGrey);
  // From source column 1 on, 3 wide: only columns 1 and 2 exist; the target ends at row 4.
  EXPECT_TRUE(target.dc.BitBlt(4, 4, 3, 2, &source.dc, 1, 0, SRCCOPY));
  // Partly above and left of the target.
  EXPECT_TRUE(target.dc.BitBlt(-2, -1, 3, 2, &source.dc, 0, 0, SRCCOPY));
  // A block wholly outside the target changes nothing but still counts as success.
  EXPECT_TRUE(target.dc.BitBlt(100, 100, 3, 2, &source.dc, 0, 0, SRCCOPY));
  ExpectPixels(target.dc, 6, 5, [](int x, int y) {
    // From the first copy: target columns 4 and 5 take source columns 1 and 2, hence x - 3. Its
    // second row would be row 5, which does not exist.
    if (x >= 4 && y == 4) return SourceColour(x - 3, 0);
    // From the second copy, placed at (-2, -1), just source pixel (2, 1) lands inside, at (0, 0).
    if (x == 0 && y == 0) return SourceColour(2, 1);
    return kGrey;
  });
}

TEST(BitBlt, WithinOnePictureOverlapping) {
  MemoryPicture picture(4, 4, SourceColour);
  // Moves the picture down one row within itself. A plain copy from the top would read rows it had
  // already overwritten and repeat row 0 all the way down.
  EXPECT_TRUE(picture.dc.BitBlt(0, 1, 4, 3, &picture.dc, 0, 0, SRCCOPY));
  ExpectPixels(picture.dc, 4, 4, [](int x, int y) { return SourceColour(x, y == 0 ? 0 : y - 1); });
}

TEST(BitBlt, OnlyCopiesFromAPicture) {
  MemoryPicture source(2, 2, SourceColour);
  MemoryPicture target = Plain(2, 2, kGrey);
  constexpr DWORD SRCPAINT = 0x00EE0086;
  // Another raster operation is refused outright rather than carried out as a copy.
  EXPECT_FALSE(target.dc.BitBlt(0, 0, 2, 2, &source.dc, 0, 0, SRCPAINT));
  CDC empty;
  EXPECT_TRUE(empty.CreateCompatibleDC(nullptr));
  // A context without a bitmap is no source, and neither is a null one; the grey pixels checked
  // last show that no refused call drew anything.
  EXPECT_FALSE(target.dc.BitBlt(0, 0, 2, 2, &empty, 0, 0, SRCCOPY));
  EXPECT_FALSE(target.dc.BitBlt(0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  ExpectPixels(target.dc, 2, 2, [](int, int) { return kGrey; });
}

TEST(BitBlt, PictureStaysWhileSelectedAfterItsObjectLetsGo) {
  MemoryPicture source(2, 2, SourceColour);
  // The object gives up its handle at once, but the context keeps the picture alive as long as it
  // is selected.
  EXPECT_TRUE(source.bitmap.DeleteObject());
  EXPECT_EQ(source.bitmap.GetSafeHandle(), nullptr);
  MemoryPicture target = Plain(2, 2, kGrey);
  EXPECT_TRUE(target.dc.BitBlt(0, 0, 2, 2, &source.dc, 0, 0, SRCCOPY));
  ExpectPixels(target.dc, 2, 2, SourceColour);
}

// The pixels of `dc` (width x height) that are not white.
std::set<std::pair<int, int>> Drawn(const CDC& dc, int width, int height, COLORREF colour) {
  std::set<std::pair<int, int>> drawn;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF pixel = dc.GetPixel(x, y);
      if (pixel == kWhite) continue;
      // The colour must match exactly, so softened edges with blended colours count as failures.
      // The pen must not be white, or its pixels would be skipped above.
      EXPECT_EQ(pixel, colour) << "at " << x << "," << y;
      drawn.insert({x, y});
    }
  }
  return drawn;
}

using Points = std::set<std::pair<int, int>>;

TEST(Pen, OnePixelLineLeavesOutItsEnd) {
  MemoryPicture canvas = Plain(16, 16, kWhite);
  CPen pen;
  const COLORREF colour = RGB(200, 10, 20);
  ASSERT_TRUE(pen.CreatePen(PS_SOLID, 1, colour));
  canvas.dc.SelectObject(&pen);
  canvas.dc.MoveTo(3, 4);
  EXPECT_TRUE(canvas.dc.LineTo(4, 4));  // exactly the pixel (3, 4)
  canvas.dc.MoveTo(2, 10);
  canvas.dc.LineTo(6, 10);
  canvas.dc.MoveTo(10, 0);
  // A diagonal from (10, 0) to (13, 3) sets three pixels and leaves out (13, 3), as a horizontal
  // line leaves out its last column.
  canvas.dc.LineTo(13, 3);
  canvas.dc.MoveTo(15, 15);
  canvas.dc.LineTo(15, 15);  // no length, nothing drawn
  EXPECT_EQ(Drawn(canvas.dc, 16, 16, colour),
            (Points{{3, 4}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {10, 0}, {11, 1}, {12, 2}}));
}

TEST(Pen, ZeroLengthLineOfAWidePenIsADiscOfItsWidth) {
  // The box around (20, 20) is 18 to 21 for width 4, 16 to 23 for 8 and 13 to 26 for 14. An even
  // width has no exact centre, so one more pixel lies before the point than after it.
  for (int width : {4, 8, 14}) {
    SCOPED_TRACE(width);
    MemoryPicture canvas = Plain(40, 40, kWhite);
    CPen pen;
    const COLORREF colour = RGB(1, 1, 1);
    ASSERT_TRUE(pen.CreatePen(PS_SOLID, width, colour));
    canvas.dc.SelectObject(&pen);
    canvas.dc.MoveTo(20, 20);
    canvas.dc.LineTo(20, 20);
    const Points drawn = Drawn(canvas.dc, 40, 40, colour);
    // Within the width x width box around the point, filling its middle row, not its corners.
    const int first = 20 - width / 2, last = first + width - 1;
    int middleRow = 0;
    for (auto [x, y] : drawn) {
      EXPECT_TRUE(x >= first && x <= last && y >= first && y <= last) << x << "," << y;
      if (y == 20) ++middleRow;
    }
    // All hits in row 20 lie inside the box, so a count equal to the width means the row has no
    // gap.
    EXPECT_EQ(middleRow, width);
    EXPECT_TRUE(drawn.count({20, 20}));
    EXPECT_FALSE(drawn.count({first, first}));
    EXPECT_FALSE(drawn.count({last, last}));
  }
}

TEST(Pen, WideLineIsRoundAndCoversBothEnds) {
  MemoryPicture canvas = Plain(30, 30, kWhite);
  CPen pen;
  const COLORREF colour = RGB(0, 0, 200);
  ASSERT_TRUE(pen.CreatePen(PS_SOLID, 4, colour));
  canvas.dc.SelectObject(&pen);
  canvas.dc.MoveTo(10, 20);
  // Unlike the one-pixel pen, a wide pen covers the end point too.
  canvas.dc.LineTo(15, 20);
  Points middleRow, band;
  for (auto [x, y] : Drawn(canvas.dc, 30, 30, colour)) {
    band.insert({x, y});
    if (y == 20) middleRow.insert({x, y});
  }
  Points expectedRow;
  // This gives 8 to 16: the dot at 10 begins at 8 and the dot at 15 ends at 16.
  for (int x = 10 - 2; x <= 15 + 1; ++x) expectedRow.insert({x, 20});  // each dot spans x - 2 to x + 1
  EXPECT_EQ(middleRow, expectedRow);
  for (auto [x, y] : band) EXPECT_TRUE(y >= 18 && y <= 21) << x << "," << y;
  EXPECT_FALSE(band.count({8, 18}));  // round, not square, ends
}

TEST(Pen, SelectingHandsBackThePreviousPen) {
  MemoryPicture canvas = Plain(4, 4, kWhite);
  CPen red, green, unmade;
  ASSERT_TRUE(red.CreatePen(PS_SOLID, 1, RGB(255, 0, 0)));
  ASSERT_TRUE(green.CreatePen(PS_SOLID, 1, RGB(0, 255, 0)));
  // Null stands for the default pen that was in place before.
  EXPECT_EQ(canvas.dc.SelectObject(&red), nullptr);
  EXPECT_EQ(canvas.dc.SelectObject(&green), &red);
  // A pen that was never created has nothing to draw with. The pixel read below proves that the
  // green one is still in use.
  EXPECT_EQ(canvas.dc.SelectObject(&unmade), nullptr);  // refused: green stays
  canvas.dc.MoveTo(0, 0);
  canvas.dc.LineTo(1, 0);
  EXPECT_EQ(canvas.dc.GetPixel(0, 0), RGB(0, 255, 0));
  // The cast picks the pen overload, since a bare nullptr would fit the bitmap one as well. A null
  // pen brings back the default, and the call hands back green, not the refused pen.
  EXPECT_EQ(canvas.dc.SelectObject(static_cast<CPen*>(nullptr)), &green);
  canvas.dc.MoveTo(0, 1);
  canvas.dc.LineTo(1, 1);
  EXPECT_EQ(canvas.dc.GetPixel(0, 1), RGB(0, 0, 0));  // the default pen
}

TEST(Pen, OnlySolidPensAreMade) {
  CPen pen;
  constexpr int PS_DASH = 1;
  EXPECT_FALSE(pen.CreatePen(PS_DASH, 1, 0));
  EXPECT_FALSE(pen.CreatePen(PS_SOLID, -1, 0));
  // There is nothing to delete, so neither refused call left a half-made pen behind.
  EXPECT_FALSE(pen.DeleteObject());
  // Width 0 is allowed; the smallest refused width is -1.
  EXPECT_TRUE(pen.CreatePen(PS_SOLID, 0, 0));
  EXPECT_TRUE(pen.DeleteObject());
}

TEST(MemoryContext, PixelsOutsideTheDrawingAreRefused) {
  MemoryPicture canvas = Plain(3, 3, kWhite);
  EXPECT_EQ(canvas.dc.SetPixel(2, 1, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(canvas.dc.GetPixel(2, 1), RGB(1, 2, 3));
  // Columns run from 0 to 2, so 3 and -1 are the nearest ones outside on either side.
  EXPECT_EQ(canvas.dc.SetPixel(3, 0, 0), CLR_INVALID);
  EXPECT_EQ(canvas.dc.SetPixel(-1, 0, 0), CLR_INVALID);
  EXPECT_EQ(canvas.dc.GetPixel(0, 3), CLR_INVALID);
  // Lines far outside are clipped.
  canvas.dc.MoveTo(-2000000000, 1);
  // The ends are 4000000000 apart, more than a signed 32-bit number holds (2147483647), so the
  // distance cannot be worked out in plain int. No pen was selected, so the line is black.
  EXPECT_TRUE(canvas.dc.LineTo(2000000000, 1));
  EXPECT_EQ(canvas.dc.GetPixel(0, 1), RGB(0, 0, 0));
}

TEST(MemoryContext, WithoutAPictureDrawsNothing) {
  CDC dc;
  CBitmap bitmap;
  EXPECT_EQ(dc.SelectObject(&bitmap), nullptr);  // no context yet
  // Before the context exists a line fails. Once it exists but has no bitmap, a line succeeds
  // without drawing, while pixels are still refused.
  EXPECT_FALSE(dc.LineTo(1, 1));
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  // A context that is already created must be deleted before it can be created again.
  EXPECT_FALSE(dc.CreateCompatibleDC(nullptr));
  EXPECT_TRUE(dc.LineTo(1, 1));
  EXPECT_EQ(dc.SetPixel(0, 0, 0), CLR_INVALID);
  EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
}

TEST(MemoryContext, SelectedBitmapIsHandedBackAndDeleteLetsGo) {
  CBitmap first, second;
  MakePicture(first, 1, 1, [](int, int) { return RGB(1, 1, 1); });
  MakePicture(second, 1, 1, [](int, int) { return RGB(2, 2, 2); });
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_EQ(dc.SelectObject(&first), nullptr);
  EXPECT_EQ(dc.SelectObject(&second), &first);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(2, 2, 2));
  // Deleting ends the context and its selection, so a second delete fails and pixels can no longer
  // be read.
  EXPECT_TRUE(dc.DeleteDC());
  EXPECT_FALSE(dc.DeleteDC());
  EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  // Null, not &second: the new context does not remember what was selected in the deleted one. The
  // first bitmap kept its picture throughout.
  EXPECT_EQ(dc.SelectObject(&first), nullptr);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(1, 1, 1));
}

TEST(Bitmap, DescribesItsSizeUpright) {
  CBitmap bitmap;
  BITMAP description;
  // With no picture held the call writes nothing and returns 0; otherwise it returns the number of
  // bytes written.
  EXPECT_EQ(bitmap.GetObject(sizeof(BITMAP), &description), 0);
  MakePicture(bitmap, 5, 3, SourceColour);  // stored top-down, negative height
  ASSERT_EQ(bitmap.GetObject(sizeof(BITMAP), &description), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(description.bmWidth, 5);
  EXPECT_EQ(description.bmHeight, 3);
  // One byte too little room is refused as a whole rather than filled in part.
  EXPECT_EQ(bitmap.GetObject(sizeof(BITMAP) - 1, &description), 0);
  BITMAP viaGetBitmap;
  EXPECT_EQ(bitmap.GetBitmap(&viaGetBitmap), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(viaGetBitmap.bmWidth, 5);
}

TEST(Bitmap, FailedConversionKeepsTheHeldPicture) {
  CBitmap bitmap;
  MakePicture(bitmap, 5, 3, SourceColour);
  const HGDIOBJ held = bitmap.GetSafeHandle();
  // A 4 x 4 picture of 24 bits needs 4 rows of 12 bytes, 48 in all, and gets 10. The old picture
  // must not be dropped before the new one is known to be good.
  EXPECT_FALSE(bitmap.CreateDIBitmap(Info(4, 4, 24), Bytes(10, 0)));
  EXPECT_EQ(bitmap.GetSafeHandle(), held);
  BITMAP description;
  ASSERT_NE(bitmap.GetBitmap(&description), 0);
  EXPECT_EQ(description.bmWidth, 5);
}

LOGPALETTE Description(std::initializer_list<PALETTEENTRY> entries) {
  LOGPALETTE description;
  // Count and entries come from the same list, so the two cannot disagree.
  description.palNumEntries = static_cast<WORD>(entries.size());
  std::copy(entries.begin(), entries.end(), description.palPalEntry);
  return description;
}

TEST(Palette, HoldsTheGivenEntries) {
  CPalette palette;
  EXPECT_EQ(palette.GetSafeHandle(), nullptr);
  const LOGPALETTE description = Description({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}});
  ASSERT_TRUE(palette.CreatePalette(&description));
  EXPECT_NE(palette.GetSafeHandle(), nullptr);
  ASSERT_EQ(palette.GetEntryCount(), 3);
  PALETTEENTRY entries[4] = {};
  // Four entries are asked for from index 1, but just indexes 1 and 2 exist, so 2 are copied;
  // entries[1] is the third one, with blue 9.
  EXPECT_EQ(palette.GetPaletteEntries(1, 4, entries), 2u);
  EXPECT_EQ(entries[0].peRed, 4);
  EXPECT_EQ(entries[1].peBlue, 9);
  const LOGPALETTE other = Description({{10, 20, 30, 0}});
  // Creating again on a palette that is in use replaces its entries instead of failing.
  ASSERT_TRUE(palette.CreatePalette(&other));
  EXPECT_EQ(palette.GetEntryCount(), 1);
  EXPECT_TRUE(palette.DeleteObject());
  EXPECT_EQ(palette.GetSafeHandle(), nullptr);
}

TEST(Palette, NoneOrTooManyEntriesAreRefused) {
  CPalette palette;
  LOGPALETTE description;
  description.palNumEntries = 0;
  EXPECT_FALSE(palette.CreatePalette(&description));
  // 1 to 256 entries are allowed; 0 and 257 are the nearest counts outside, and 256 is accepted
  // below.
  description.palNumEntries = 257;
  EXPECT_FALSE(palette.CreatePalette(&description));
  EXPECT_FALSE(palette.CreatePalette(nullptr));
  description.palNumEntries = 256;
  EXPECT_TRUE(palette.CreatePalette(&description));
}

TEST(Palette, IsSelectedAndRealisedOnATrueColourDisplay) {
  MemoryPicture canvas = Plain(1, 1, kWhite);
  // A true-colour display has no hardware palette, so this flag is off although block copies are
  // supported.
  EXPECT_EQ(canvas.dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
  EXPECT_NE(canvas.dc.GetDeviceCaps(RASTERCAPS) & RC_BITBLT, 0);
  CPalette first, second;
  const LOGPALETTE description = Description({{1, 2, 3, 0}});
  ASSERT_TRUE(first.CreatePalette(&description));
  ASSERT_TRUE(second.CreatePalette(&description));
  EXPECT_EQ(canvas.dc.SelectPalette(&first, FALSE), nullptr);
  // With no hardware palette there are no entries to map, hence 0.
  EXPECT_EQ(canvas.dc.RealizePalette(), 0u);
  // Selecting still keeps track of the palettes and hands back the previous one, as with pens and
  // bitmaps.
  EXPECT_EQ(canvas.dc.SelectPalette(&second, FALSE), &first);
  EXPECT_EQ(canvas.dc.SelectPalette(&first, FALSE), &second);
  // Selecting and realising palettes leaves the pixels as they were.
  EXPECT_EQ(canvas.dc.GetPixel(0, 0), kWhite);
}

}  // namespace
