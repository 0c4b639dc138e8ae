#include "area/DibFile.h"

#include <algorithm>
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

// N: biClrUsed, else 2^biBitCount; every value for 32 bits, which never get a palette.
DWORD ColourCountOf(const BITMAPINFOHEADER& header) {
  if (header.biBitCount == 32) return std::numeric_limits<DWORD>::max();
  return header.biClrUsed != 0 ? header.biClrUsed : DWORD{1} << (header.biBitCount % 32);
}

// Where the palette comes from: `count` entries of `entrySize` bytes, blue-green-red first.
struct PaletteSource {
  std::span<const BYTE> table;
  DWORD count = 0;
  std::size_t entrySize = kEntrySize;
};

// What the conversion and the palette take from the block after the file header.
struct BlockParts {
  BITMAPINFO info;  // the header, and for BI_BITFIELDS the masks as its first three entries
  std::span<const BYTE> pixels;
  std::optional<PaletteSource> palette;  // for files of at most 256 colour entries
};

// The 40-byte header as this program has always read it, so that every frame it writes reads
// as before: the colour table and the pixels right after the header, BI_BITFIELDS masks
// before the pixels. Only a file header that puts the pixels further on, inside the file, is
// followed: other programs leave a gap there, and the pixels would be read from the gap.
std::optional<BlockParts> PartsOfWindowsHeader(std::span<const BYTE> block, const BITMAPINFOHEADER& header,
                                               DWORD pixelOffsetInFile) {
  const DWORD colourCount = ColourCountOf(header);
  std::uint64_t pixelOffset = 0;
  if (header.biBitCount <= 8) {
    pixelOffset = kInfoHeaderSize + kEntrySize * colourCount;
  } else {
    // Above 8 bits the raw count is used; BI_BITFIELDS adds its three masks.
    const std::uint64_t entries =
        std::uint64_t{header.biClrUsed} + (header.biCompression == BI_BITFIELDS ? 3 : 0);
    pixelOffset = kInfoHeaderSize + kEntrySize * entries;
  }
  if (pixelOffset > block.size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(pixelOffset);
  const std::optional<BITMAPINFO> info = BITMAPINFO::Read(block.first(at));
  if (!info) return std::nullopt;
  const std::uint64_t announced = std::uint64_t{pixelOffsetInFile} - BITMAPFILEHEADER::kSize;
  const std::size_t pixelsAt =
      pixelOffsetInFile >= BITMAPFILEHEADER::kSize && announced > pixelOffset && announced < block.size()
          ? static_cast<std::size_t>(announced)
          : at;
  BlockParts parts{*info, block.subspan(pixelsAt), std::nullopt};
  // Bit counts above 32 wrap round to small counts whose table the pixel offset may not
  // cover; the palette's check finds that.
  if (colourCount <= 256) parts.palette = PaletteSource{block.subspan(kInfoHeaderSize), colourCount};
  return parts;
}

// The other versions: the colour table at the header's own size, masks from the header, and
// the pixels where the file header says when that lies in the file past the header.
std::optional<BlockParts> PartsOfOtherVersion(std::span<const BYTE> block, const InfoHeaderOfAnyVersion& read,
                                              DWORD pixelOffsetInFile) {
  const BITMAPINFOHEADER& header = read.header;
  const std::uint64_t headerEnd = header.biSize;
  const DWORD colourCount = ColourCountOf(header);
  const std::uint64_t tableEntries = header.biBitCount <= 8 ? colourCount : header.biClrUsed;
  const std::uint64_t tableEnd = headerEnd + read.colourEntrySize * tableEntries;

  std::uint64_t pixelOffset = tableEnd;
  const std::uint64_t announced = std::uint64_t{pixelOffsetInFile} - BITMAPFILEHEADER::kSize;
  if (pixelOffsetInFile >= BITMAPFILEHEADER::kSize + headerEnd && announced < block.size()) pixelOffset = announced;
  if (pixelOffset > block.size()) return std::nullopt;

  const std::span<const BYTE> table =
      block.subspan(static_cast<std::size_t>(headerEnd),
                    static_cast<std::size_t>(std::min(tableEnd, pixelOffset) - headerEnd));
  BlockParts parts{BITMAPINFO{header, {}}, block.subspan(static_cast<std::size_t>(pixelOffset)), std::nullopt};
  if (header.biCompression == BI_BITFIELDS) {
    if (!read.masks) return std::nullopt;
    for (DWORD mask : *read.masks) parts.info.bmiColors.push_back(RgbQuadOf(mask));
  }
  // The entries that lie before the pixels; missing ones are black.
  for (std::size_t at = 0; at + read.colourEntrySize <= table.size(); at += read.colourEntrySize) {
    parts.info.bmiColors.push_back({table[at], table[at + 1], table[at + 2], 0});
  }
  if (colourCount <= 256) {
    const auto present = static_cast<DWORD>(table.size() / read.colourEntrySize);
    parts.palette = PaletteSource{table, std::min(colourCount, present), read.colourEntrySize};
  }
  return parts;
}

// Everything after the file header, exactly as long as the file says it is.
struct Block {
  std::unique_ptr<BYTE[]> bytes;
  std::size_t size = 0;
  DWORD pixelOffsetInFile = 0;  // bfOffBits

  std::span<const BYTE> View() const { return {bytes.get(), size}; }
};

// Null when the file is no BMP or cannot be read whole.
std::optional<Block> ReadBlock(const char* path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead)) return std::nullopt;
  BYTE fileHeader[BITMAPFILEHEADER::kSize];
  if (file.Read(fileHeader, sizeof fileHeader) < sizeof fileHeader) return std::nullopt;
  const BITMAPFILEHEADER header = *BITMAPFILEHEADER::Read(fileHeader);
  if (header.bfType != kBmpMagic) return std::nullopt;
  const std::uint64_t length = file.GetLength();
  if (length < sizeof fileHeader || length - sizeof fileHeader > std::numeric_limits<UINT>::max()) {
    return std::nullopt;
  }
  Block block;
  block.size = static_cast<std::size_t>(length - sizeof fileHeader);
  block.pixelOffsetInFile = header.bfOffBits;
  block.bytes.reset(new (std::nothrow) BYTE[block.size]);
  if (!block.bytes) return std::nullopt;
  if (file.Read(block.bytes.get(), static_cast<UINT>(block.size)) < block.size) return std::nullopt;
  return block;
}

std::optional<BlockParts> PartsOf(const Block& file) {
  const std::span<const BYTE> block = file.View();
  const std::optional<InfoHeaderOfAnyVersion> read = InfoHeaderOfAnyVersion::Read(block);
  if (!read) return std::nullopt;
  if (read->header.biSize == kInfoHeaderSize) return PartsOfWindowsHeader(block, read->header, file.pixelOffsetInFile);
  return PartsOfOtherVersion(block, *read, file.pixelOffsetInFile);
}

// The logical palette of the source's entries, red-green-blue from the table's blue-green-red.
void BuildPalette(const PaletteSource& source, CPalette& palette) {
  LOGPALETTE description;
  description.palVersion = 0x300;
  description.palNumEntries = static_cast<WORD>(source.count);
  for (DWORD i = 0; i < source.count; ++i) {
    const BYTE* entry = source.table.data() + source.entrySize * i;
    description.palPalEntry[i] = PALETTEENTRY{entry[2], entry[1], entry[0], 0};
  }
  palette.DeleteObject();
  palette.CreatePalette(&description);
}

}  // namespace

bool LoadDibFile(CDC& target, const char* path, CBitmap& bitmap, CPalette* palette) {
  const std::optional<Block> file = ReadBlock(path);
  if (!file) return false;
  const std::optional<BlockParts> parts = PartsOf(*file);
  if (!parts) return false;

  if (palette != nullptr && parts->palette) {
    const PaletteSource& source = *parts->palette;
    if (source.table.size() < source.entrySize * source.count) return false;
    BuildPalette(source, *palette);
  }

  CPalette* previous = nullptr;
  const bool selected = palette != nullptr && palette->GetSafeHandle() != nullptr;
  if (selected) {
    previous = target.SelectPalette(palette, FALSE);
    target.RealizePalette();
  }
  const bool converted = bitmap.CreateDIBitmap(parts->info, parts->pixels);
  if (selected && previous != nullptr) target.SelectPalette(previous, FALSE);
  return converted;
}
