/*
 * Holds a palette as a vector whose emptiness means that no palette exists, so a description with
 * zero entries is refused and leaves the palette held unchanged.
 */
#include "platform/gdi/Palette.h"

#include <algorithm>
#include <iterator>

BOOL CPalette::CreatePalette(const LOGPALETTE* description) {
  if (description == nullptr || description->palNumEntries == 0 ||
      description->palNumEntries > std::size(description->palPalEntry)) {
    return FALSE;
  }
  entries_.assign(description->palPalEntry, description->palPalEntry + description->palNumEntries);
  return TRUE;
}

BOOL CPalette::DeleteObject() {
  if (entries_.empty()) return FALSE;
  entries_.clear();
  return TRUE;
}

UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const {
  if (entries == nullptr || start >= entries_.size()) return 0;
  // start is below the size here, so the subtraction cannot wrap: of 16 entries, start 10 and
  // count 20 copy 6.
  const UINT copied = std::min<UINT>(count, static_cast<UINT>(entries_.size()) - start);
  std::copy_n(entries_.begin() + start, copied, entries);
  return copied;
}
