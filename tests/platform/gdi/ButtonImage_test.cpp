// Bitmap resources by number, and buttons that show them.
#include <QAbstractButton>
#include <QImage>

#include <gtest/gtest.h>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/ButtonImage.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/ui/Dialog.h"

namespace {

const QRgb kGrey = qRgb(192, 192, 192);
const QRgb kBlack = qRgb(0, 0, 0);

// The pixels of a bitmap, through a memory context.
QImage PixelsOf(CBitmap& bitmap) {
  BITMAP size;
  // Not an ASSERT, since that returns nothing and this function must return an image.
  EXPECT_NE(bitmap.GetBitmap(&size), 0);
  CDC memory;
  memory.CreateCompatibleDC(nullptr);
  memory.SelectObject(&bitmap);
  QImage pixels(size.bmWidth, size.bmHeight, QImage::Format_RGB32);
  for (int y = 0; y < size.bmHeight; ++y) {
    for (int x = 0; x < size.bmWidth; ++x) {
      const COLORREF c = memory.GetPixel(x, y);
      // A COLORREF has red in its low byte and a QRgb has blue there, so the colour is taken apart
      // and rebuilt rather than copied.
      pixels.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  }
  return pixels;
}

int BlackInRow(const QImage& image, int y) {
  int count = 0;
  // The comparison adds 1 for a black pixel and 0 otherwise.
  for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == kBlack;
  return count;
}

TEST(LoadBitmap, GivesTheBrushBitmapsByNumber) {
  const std::pair<UINT, int> brushes[] = {{131, 4}, {132, 8}, {133, 12}};
  for (const auto& [number, diameter] : brushes) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(number)) << number;
    const QImage pixels = PixelsOf(bitmap);
    ASSERT_EQ(pixels.size(), QSize(24, 24)) << number;
    // The corner is background and (12, 12) lies inside even the smallest disc, so a blank picture
    // fails one of the two.
    EXPECT_EQ(pixels.pixel(0, 0), kGrey) << number;
    EXPECT_EQ(pixels.pixel(12, 12), kBlack) << number;
    EXPECT_EQ(BlackInRow(pixels, 12), diameter) << number;
  }
}

TEST(LoadBitmap, AnUnknownNumberKeepsThePictureHeld) {
  CBitmap bitmap;
  EXPECT_FALSE(bitmap.LoadBitmap(130));
  // A failed load into a fresh object leaves it without a handle.
  EXPECT_EQ(bitmap.GetSafeHandle(), nullptr);
  ASSERT_TRUE(bitmap.LoadBitmap(133));
  EXPECT_FALSE(bitmap.LoadBitmap(0));
  // Row 12 still has the 12 black pixels of number 133, so the refused load did not clear the
  // picture.
  EXPECT_EQ(BlackInRow(PixelsOf(bitmap), 12), 12);
}

TEST(SetButtonImage, ShowsThePictureOnAPushButtonAtItsOwnSize) {
  // 130 names a dialog here, while LoadBitmap refuses the same number: dialogs and bitmaps are
  // numbered apart.
  CDialog dialog(130);
  ASSERT_TRUE(dialog.Create(130));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBitmap(132));
  CWnd* button = dialog.GetDlgItem(1029);
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(SetButtonImage(button, bitmap));
  // The cast gives null for a widget that is not a button, which the next line catches before it
  // is used.
  auto* pushButton = qobject_cast<QAbstractButton*>(button->widget());
  ASSERT_NE(pushButton, nullptr);
  EXPECT_EQ(pushButton->iconSize(), QSize(24, 24));
  // Brought to the RGB32 format that PixelsOf returns, as equality also looks at the format.
  const QImage shown = pushButton->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, PixelsOf(bitmap));
}

TEST(SetButtonImage, NeedsAButtonAndAPicture) {
  CDialog dialog(130);
  ASSERT_TRUE(dialog.Create(130));
  CBitmap empty, brush;
  ASSERT_TRUE(brush.LoadBitmap(131));
  // The three refusals differ in one thing each: a real button without a picture, a window that is
  // no button, and no window at all.
  EXPECT_FALSE(SetButtonImage(dialog.GetDlgItem(1028), empty));
  EXPECT_FALSE(SetButtonImage(&dialog, brush));
  EXPECT_FALSE(SetButtonImage(nullptr, brush));
  // The refused call with the empty bitmap must not have left an icon on that button.
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(dialog.GetDlgItem(1028)->widget())->icon().isNull());
}

}  // namespace
