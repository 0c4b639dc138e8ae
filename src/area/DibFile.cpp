#include "area/DibFile.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "platform/files/File.h"

namespace {

constexpr WORD kBmpMagic = 0x4D42;  // "BM"
constexpr std::uint64_t kInfoHeaderSize = BITMAPINFOHEADER::kSize;
constexpr std::uint64_t kEntrySize = 4;  // RGBQUAD, or one BI_BITFIELDS mask

// Where the colour table ends and the pixels begin, counted in the block after the 14-byte
// file header. The file header's pixel offset and biSize are not consulted: the information
// header is taken to be 40 bytes long, whatever version the file says it has.
struct BlockLayout {
  DWORD colourCount = 0;           // N: biClrUsed, else 2^biBitCount; every value for 32 bits
  std::uint64_t pixelOffset = 0;
};

BlockLayout LayoutOf(const BITMAPINFOHEADER& header) {
  BlockLayout layout;
  const DWORD used = header.biClrUsed;
  layout.colourCount = used != 0 ? used : DWORD{1} << (header.biBitCount % 32);
  // A 32-bit file never gets a palette.
  if (header.biBitCount == 32) layout.colourCount = std::numeric_limits<DWORD>::max();
  if (header.biBitCount <= 8) {
    layout.pixelOffset = kInfoHeaderSize + kEntrySize * layout.colourCount;
  } else {
    // Above 8 bits the raw count is used; BI_BITFIELDS adds its three masks.
    const std::uint64_t entries = std::uint64_t{used} + (header.biCompression == BI_BITFIELDS ? 3 : 0);
    layout.pixelOffset = kInfoHeaderSize + kEntrySize * entries;
  }
  return layout;
}

// Everything after the file header, exactly as long as the file says it is.
struct Block {
  std::unique_ptr<BYTE[]> bytes;
  std::size_t size = 0;

  std::span<const BYTE> View() const { return {bytes.get(), size}; }
};

// Null when the file is no BMP or cannot be read whole.
std::optional<Block> ReadBlock(const char* path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead)) return std::nullopt;
  BYTE fileHeader[BITMAPFILEHEADER::kSize];
  if (file.Read(fileHeader, sizeof fileHeader) < sizeof fileHeader) return std::nullopt;
  if (BITMAPFILEHEADER::Read(fileHeader)->bfType != kBmpMagic) return std::nullopt;
  const std::uint64_t length = file.GetLength();
  if (length < sizeof fileHeader || length - sizeof fileHeader > std::numeric_limits<UINT>::max()) {
    return std::nullopt;
  }
  Block block;
  block.size = static_cast<std::size_t>(length - sizeof fileHeader);
  block.bytes.reset(new (std::nothrow) BYTE[block.size]);
  if (!block.bytes) return std::nullopt;
  if (file.Read(block.bytes.get(), static_cast<UINT>(block.size)) < block.size) return std::nullopt;
  return block;
}

// The logical palette of the first `count` colour-table entries, red-green-blue from the
// table's blue-green-red.
void BuildPalette(std::span<const BYTE> table, DWORD count, CPalette& palette) {
  LOGPALETTE description;
  description.palVersion = 0x300;
  description.palNumEntries = static_cast<WORD>(count);
  for (DWORD i = 0; i < count; ++i) {
    const BYTE* entry = table.data() + kEntrySize * i;
    description.palPalEntry[i] = PALETTEENTRY{entry[2], entry[1], entry[0], 0};
  }
  palette.DeleteObject();
  palette.CreatePalette(&description);
}

}  // namespace

bool LoadDibFile(CDC& target, const char* path, CBitmap& bitmap, CPalette* palette) {
  const std::optional<Block> file = ReadBlock(path);
  if (!file) return false;
  const std::span<const BYTE> block = file->View();
  const std::optional<BITMAPINFOHEADER> header = BITMAPINFOHEADER::Read(block);
  if (!header) return false;
  const BlockLayout layout = LayoutOf(*header);
  if (layout.pixelOffset > block.size()) return false;

  const bool buildsPalette = palette != nullptr && layout.colourCount <= 256;
  if (buildsPalette) {
    // Bit counts above 32 wrap round to small counts whose table the pixel offset may not
    // cover; such a table must still lie within the block.
    const std::uint64_t tableEnd = kInfoHeaderSize + kEntrySize * layout.colourCount;
    if (tableEnd > block.size()) return false;
    BuildPalette(block.subspan(kInfoHeaderSize), layout.colourCount, *palette);
  }

  CPalette* previous = nullptr;
  const bool selected = palette != nullptr && palette->GetSafeHandle() != nullptr;
  if (selected) {
    previous = target.SelectPalette(palette, FALSE);
    target.RealizePalette();
  }
  // The conversion reads the header and the entries before the pixels as the colour
  // description; BI_BITFIELDS masks are its first three entries, right after the header.
  const auto pixelOffset = static_cast<std::size_t>(layout.pixelOffset);
  const std::optional<BITMAPINFO> info = BITMAPINFO::Read(block.first(pixelOffset));
  const bool converted = info && bitmap.CreateDIBitmap(*info, block.subspan(pixelOffset));
  if (selected && previous != nullptr) target.SelectPalette(previous, FALSE);
  return converted;
}
