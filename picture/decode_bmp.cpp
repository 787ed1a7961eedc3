// BMP, the uncompressed forms only: 1, 4 and 8 bits through a palette, 16 and 32 bits with
// the default or given channel masks, 24 bits. Every row is read into its place in the
// picture's buffer and widened in place from its end, since a pixel never takes fewer bytes
// as 0x00RRGGBB than in the file.
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "picture/decoders.h"

namespace picture {

namespace {

constexpr std::size_t kFileHeader = 14;

// BMP numbers are little-endian; putting them together from bytes works at any alignment.
std::uint32_t Read16(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}
std::uint32_t Read32(const unsigned char* p) {
  return Read16(p) | Read16(p + 2) << 16;
}

// Null for a number without a name here; ReadLayout then reports the number itself.
const char* CompressionName(std::uint32_t compression) {
  switch (compression) {
    case 1:
      return "RLE8";
    case 2:
      return "RLE4";
    case 4:
      return "JPEG";
    case 5:
      return "PNG";
    case 11:
    case 12:
    case 13:
      return "CMYK";
    default:
      return nullptr;
  }
}

// One colour of a masked pixel: (raw & mask) >> shift, 0..max, widened to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  unsigned char widen[256] = {};  // for bits <= 8
};

// For mask 0x7C00 the shift is 10, max 31 and bits 5, so v = 16 widens to (16 * 255 + 15) / 31 =
// 132. A zero mask returns early, as max would be zero and the division would fail.
void MakeChannel(Channel& channel, std::uint32_t mask) {
  channel.mask = mask;
  if (mask == 0) return;
  channel.shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> channel.shift;
  channel.bits = std::bit_width(max);
  if (channel.bits <= 8)
    for (std::uint32_t v = 0; v <= max; ++v)
      channel.widen[v] = static_cast<unsigned char>((v * 255 + max / 2) / max);
}

// A mask with gaps stays in range too, since v never exceeds the max the table was filled to.
// Channels wider than 8 bits keep their top 8: 1023 of 10 bits gives 1023 >> 2 = 255.
std::uint32_t Widen(const Channel& channel, std::uint32_t raw) {
  if (channel.mask == 0) return 0;
  const std::uint32_t v = (raw & channel.mask) >> channel.shift;
  return channel.bits <= 8 ? channel.widen[v] : v >> (channel.bits - 8);
}

struct Masks {
  Channel red, green, blue;
};

struct BmpLayout {
  std::int64_t width = 0, height = 0;
  bool topDown = false;
  int bitsPerPixel = 0;
  std::uint32_t compression = 0;
  std::int64_t dataOffset = 0;
  std::uint32_t masks[3] = {};  // red, green, blue
  std::int64_t paletteOffset = 0;
  int paletteEntry = 4;  // bytes a colour
  // After ReadLayout succeeds, 1 to 2^bits for palette pictures; not used at greater depths.
  int paletteCount = 0;
  double dpiX = 0, dpiY = 0;
};

bool ReadLayout(const PictureSource& source, BmpLayout& layout, std::string& reason) {
  // Holds the longest header accepted, with the file header before it. It starts zeroed, so fields
  // past the end of a short file read as zero.
  unsigned char head[kFileHeader + 124 + 16] = {};
  const std::size_t available = source.size < static_cast<std::int64_t>(sizeof head)
                                    ? static_cast<std::size_t>(source.size)
                                    : sizeof head;
  if (available < kFileHeader + 4 || !ReadAt(source, 0, head, available)) {
    reason = "truncated";
    return false;
  }
  const unsigned char* info = head + kFileHeader;
  const std::uint32_t infoSize = Read32(info);
  if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 &&
      infoSize != 124) {
    reason = "unsupported BMP header (" + std::to_string(infoSize) + " bytes)";
    return false;
  }
  layout.dataOffset = Read32(head + 10);
  std::size_t headerEnd = kFileHeader + infoSize;
  // The 12-byte header has unsigned 16-bit sizes and no compression, resolution or colour count;
  // those keep their defaults, and the rows run bottom up.
  if (infoSize == 12) {
    if (available < headerEnd) {
      reason = "truncated";
      return false;
    }
    layout.width = Read16(info + 4);
    layout.height = Read16(info + 6);
    layout.bitsPerPixel = static_cast<int>(Read16(info + 10));
    layout.paletteEntry = 3;
  } else {
    const std::uint32_t compression = Read32(info + 16);
    // A 40-byte header is followed by the masks it asks for.
    if (infoSize == 40 && (compression == 3 || compression == 6))
      headerEnd += compression == 3 ? 12 : 16;
    if (available < headerEnd) {
      reason = "truncated";
      return false;
    }
    layout.width = static_cast<std::int32_t>(Read32(info + 4));
    const std::int32_t height = static_cast<std::int32_t>(Read32(info + 8));
    layout.topDown = height < 0;
    // Widened before the negation, because the most negative 32-bit height has no positive 32-bit
    // counterpart.
    layout.height = layout.topDown ? -static_cast<std::int64_t>(height) : height;
    layout.bitsPerPixel = static_cast<int>(Read16(info + 14));
    layout.compression = compression;
    // The masks sit at offset 40 whether they are part of a longer header or follow a 40-byte one.
    // Without compression these bytes can be something else, and the defaults below replace them.
    for (int i = 0; i < 3; ++i) layout.masks[i] = Read32(info + 40 + 4 * i);
    const auto dpi = [](std::uint32_t perMetre) {
      const auto value = static_cast<std::int32_t>(perMetre);
      return value > 0 ? DotsPerInchFromMetres(value) : 0.0;
    };
    layout.dpiX = dpi(Read32(info + 24));
    layout.dpiY = dpi(Read32(info + 28));
    // Capped before the cast so that a huge count cannot turn negative; 257 is still above the
    // full palette of every depth and is cut to it below.
    layout.paletteCount = static_cast<int>(Read32(info + 32) > 256 ? 257 : Read32(info + 32));
  }
  layout.paletteOffset = static_cast<std::int64_t>(headerEnd);

  if (layout.compression != 0 && layout.compression != 3 && layout.compression != 6) {
    const char* name = CompressionName(layout.compression);
    // The temporary string behind c_str() lives until the end of this statement, long enough to be
    // copied into reason.
    reason = std::string("unsupported BMP compression (") +
             (name != nullptr ? name : std::to_string(layout.compression).c_str()) + ")";
    return false;
  }
  const int bits = layout.bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    reason = "unsupported BMP bit depth (" + std::to_string(bits) + ")";
    return false;
  }
  if (layout.compression != 0 && bits != 16 && bits != 32) {
    reason = "damaged BMP (channel masks for " + std::to_string(bits) + "-bit pixels)";
    return false;
  }
  if (layout.compression == 0) {
    // The defaults: 5 bits a colour in 16, 8 bits in 32.
    if (bits == 16) {
      layout.masks[0] = 0x7C00, layout.masks[1] = 0x03E0, layout.masks[2] = 0x001F;
    } else {
      layout.masks[0] = 0xFF0000, layout.masks[1] = 0x00FF00, layout.masks[2] = 0x0000FF;
    }
  }
  // This also keeps the palette room computed below from being negative.
  if (layout.dataOffset < layout.paletteOffset) {
    reason = "damaged BMP (pixels inside the header)";
    return false;
  }
  if (bits <= 8) {
    const int full = 1 << bits;
    if (layout.paletteCount == 0 || layout.paletteCount > full) layout.paletteCount = full;
    // Some writers count more colours than they store before the pixels.
    const std::int64_t room = (layout.dataOffset - layout.paletteOffset) / layout.paletteEntry;
    // With 4-byte colours from offset 54 and pixels at 94 there is room for 10, so a count of 16
    // becomes 10.
    if (room < layout.paletteCount) layout.paletteCount = room > 0 ? static_cast<int>(room) : 0;
    if (layout.paletteCount == 0) {
      reason = "damaged BMP (no palette)";
      return false;
    }
  }
  return true;
}

// Going from the right is what makes working in place possible: pixel x is written at byte 4 * x,
// while the pixels still to be read lie at or before byte x. The index is at most 2^bits - 1, so
// it stays within the 256 palette entries.
void WidenPaletteRow(std::uint32_t* row, std::int64_t width, int bits,
                     const std::uint32_t* palette) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(row);
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (std::int64_t x = width - 1; x >= 0; --x) {
    const unsigned byte = bytes[x / perByte];
    // The leftmost pixel is in the highest bits. With 4 bits, x = 5 is in byte 2 at shift 8 - 4 *
    // 2 = 0, the low half.
    const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
    row[x] = palette[byte >> shift & mask];
  }
}

void WidenRow(std::uint32_t* row, std::int64_t width, int bits, const std::uint32_t* palette,
              const Masks& masks, const std::uint32_t* table16) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(row);
  if (bits <= 8) {
    WidenPaletteRow(row, width, bits, palette);
  } else if (bits == 16) {
    // Two bytes grow to four, so this also runs from the right.
    for (std::int64_t x = width - 1; x >= 0; --x) row[x] = table16[Read16(bytes + 2 * x)];
  } else if (masks.red.mask == 0xFF0000 && masks.green.mask == 0xFF00 && masks.blue.mask == 0xFF) {
    // These words already have the wanted order on a little-endian machine; only the unused top
    // byte must go. The 24-bit rows never come here, as DecodeBmp reads them straight into the
    // picture.
    for (std::int64_t x = 0; x < width; ++x) row[x] &= 0xFFFFFF;
  } else {
    for (std::int64_t x = 0; x < width; ++x) {
      const std::uint32_t raw = row[x];
      row[x] = Widen(masks.red, raw) << 16 | Widen(masks.green, raw) << 8 | Widen(masks.blue, raw);
    }
  }
}

}  // namespace

// Checks the layout, the size and the file's length before allocating the pixels, then reads one
// row at a time. A failure after that returns false with the picture partly filled.
bool DecodeBmp(const PictureSource& source, Picture& picture, std::string& reason) {
  BmpLayout layout;
  if (!ReadLayout(source, layout, reason)) return false;
  if (!CheckPictureSize(layout.width, layout.height, reason)) return false;
  const int bits = layout.bitsPerPixel;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes of data in a stride of 16.
  const std::int64_t rowStride = (layout.width * bits + 31) / 32 * 4;
  const std::int64_t rowBytes = (layout.width * bits + 7) / 8;
  // The last row counts without its padding, so a file that ends right after its last pixel is
  // accepted.
  if (layout.dataOffset + rowStride * (layout.height - 1) + rowBytes > source.size) {
    reason = "truncated";
    return false;
  }

  std::uint32_t palette[256] = {};  // colours past the stored ones show black
  if (bits <= 8) {
    unsigned char stored[256 * 4];
    // At most 256 colours of 4 bytes, which is what stored holds.
    const std::size_t size = static_cast<std::size_t>(layout.paletteCount * layout.paletteEntry);
    if (!ReadAt(source, layout.paletteOffset, stored, size)) {
      reason = "truncated";
      return false;
    }
    for (int i = 0; i < layout.paletteCount; ++i) {
      const unsigned char* p = stored + i * layout.paletteEntry;
      // Colours are stored blue first; the fourth byte of a 4-byte entry is ignored.
      palette[i] =
          static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }
  }
  Masks masks;
  MakeChannel(masks.red, layout.masks[0]);
  MakeChannel(masks.green, layout.masks[1]);
  MakeChannel(masks.blue, layout.masks[2]);
  std::unique_ptr<std::uint32_t[]> table16;
  // Every possible 16-bit pixel is converted once here, so that a row needs one lookup a pixel
  // instead of three Widen calls.
  if (bits == 16) {
    try {
      table16 = std::make_unique_for_overwrite<std::uint32_t[]>(65536);
    } catch (const std::bad_alloc&) {
      reason = "not enough memory";
      return false;
    }
    for (std::uint32_t raw = 0; raw < 65536; ++raw)
      table16[raw] =
          Widen(masks.red, raw) << 16 | Widen(masks.green, raw) << 8 | Widen(masks.blue, raw);
  }

  if (!AllocatePixels(picture, layout.width, layout.height, reason)) return false;
  // 24-bit rows are the picture's own B, G, R bytes; the others are read into a row of words,
  // widened there and packed.
  std::unique_ptr<std::uint32_t[]> words;
  if (bits != 24) {
    try {
      // One word a pixel is enough for the raw row as well, which has at most 4 bytes a pixel.
      words =
          std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(layout.width));
    } catch (const std::bad_alloc&) {
      reason = "not enough memory";
      return false;
    }
  }
  for (std::int64_t i = 0; i < layout.height; ++i) {
    // Row i of the file is line i from the bottom unless the height was negative: of 3 rows, the
    // first goes to y = 2.
    const std::int64_t y = layout.topDown ? i : layout.height - 1 - i;
    std::uint8_t* row = PixelRow(picture, static_cast<int>(y));
    void* into = words ? static_cast<void*>(words.get()) : row;
    // Reads rowBytes and not the stride, since the padding could run past the end of the row
    // buffer.
    if (!ReadAt(source, layout.dataOffset + i * rowStride, into,
                static_cast<std::size_t>(rowBytes))) {
      reason = "truncated";
      return false;
    }
    if (words) {
      WidenRow(words.get(), layout.width, bits, palette, masks, table16.get());
      PackRow(words.get(), static_cast<std::size_t>(layout.width), row);
    }
  }
  // Zero where the header gives no positive resolution.
  picture.dpiX = layout.dpiX;
  picture.dpiY = layout.dpiY;
  return true;
}

}  // namespace picture
