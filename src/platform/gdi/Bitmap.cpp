/*
 * Holds the decoded picture through a shared pointer that is swapped or dropped as a whole.
 * Another holder of the old pointer, such as a context with the bitmap selected, therefore keeps
 * its pixels after CreateDIBitmap or DeleteObject.
 */
#include "platform/gdi/Bitmap.h"

#include <QImage>

#include "platform/gdi/DibDecoder.h"

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::CreateDIBitmap(const BITMAPINFO& info, std::span<const BYTE> bits) {
  auto image = gdi::DecodeDib(info, bits);
  if (!image) return FALSE;
  image_ = std::make_shared<QImage>(std::move(*image));
  return TRUE;
}

BOOL CBitmap::DeleteObject() {
  if (!image_) return FALSE;
  image_.reset();
  return TRUE;
}

int CBitmap::GetObject(int size, BITMAP* object) const {
  if (!image_ || object == nullptr || size < static_cast<int>(sizeof(BITMAP))) return 0;
  *object = {};
  object->bmWidth = image_->width();
  object->bmHeight = image_->height();
  object->bmWidthBytes = static_cast<LONG>(image_->bytesPerLine());
  return sizeof(BITMAP);
}
