// CBitmap::LoadBitmap: the bitmaps among the program's resources are BMP files.
#include <string>

#include "platform/gdi/Bitmap.h"
#include "platform/ui/Resources.h"

BOOL CBitmap::LoadBitmap(UINT number) {
  const std::string file = ui::LoadResourceText("brush" + std::to_string(number) + ".bmp");
  const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(file.data()), file.size());
  const auto header = BITMAPFILEHEADER::Read(bytes);
  // Testing the offset at both ends keeps the two subspans below in range: the subtraction cannot
  // wrap, and the pixel data start inside the file or at its end.
  if (!header || header->bfType != 0x4D42 || header->bfOffBits < BITMAPFILEHEADER::kSize ||
      header->bfOffBits > bytes.size()) {
    return FALSE;
  }
  // With bfOffBits 1078 the block is 1064 bytes: a 40-byte header and 256 colour entries.
  const auto info = BITMAPINFO::Read(bytes.subspan(BITMAPFILEHEADER::kSize, header->bfOffBits - BITMAPFILEHEADER::kSize));
  return info ? CreateDIBitmap(*info, bytes.subspan(header->bfOffBits)) : FALSE;
}
