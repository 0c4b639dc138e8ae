#pragma once
// CPalette: a logical palette. Qt desktops are true colour, so a palette is only held and
// handed back; selecting and realising it maps nothing.

#include <vector>

#include "platform/WindowsTypes.h"
#include "platform/gdi/GdiTypes.h"

struct PALETTEENTRY {
  BYTE peRed = 0;
  BYTE peGreen = 0;
  BYTE peBlue = 0;
  BYTE peFlags = 0;
};

// A palette description: palNumEntries of palPalEntry are used. Room for 256, the most that an
// indexed picture has.
struct LOGPALETTE {
  WORD palVersion = 0x300;
  WORD palNumEntries = 0;
  PALETTEENTRY palPalEntry[256] = {};
};

class CPalette {
 public:
  CPalette() = default;
  CPalette(const CPalette&) = delete;
  CPalette& operator=(const CPalette&) = delete;

  // A palette of the description's entries; it replaces the palette held. FALSE for none or for
  // more than 256 entries.
  BOOL CreatePalette(const LOGPALETTE* description);
  // FALSE when no palette was held.
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return entries_.empty() ? nullptr : entries_.data(); }

  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  // Copies up to `count` entries from `start`; returns how many were copied.
  UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const;

 private:
  std::vector<PALETTEENTRY> entries_;
};
