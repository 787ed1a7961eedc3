// TIFF through libtiff's RGBA reader, which turns every photometric libtiff knows into 8-bit
// RGBA, decoded straight into the picture's buffer and then repacked in place.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "picture/decoders.h"

namespace picture {

namespace {

struct TiffFile {
  int fd;
  std::uint64_t position, size;
};

struct TiffMessages {
  char error[200];
};

tmsize_t ReadTiff(thandle_t handle, void* data, tmsize_t size) {
  auto* file = static_cast<TiffFile*>(handle);
  if (size <= 0) return 0;
  ssize_t n;
  do {
    n = pread(file->fd, data, static_cast<std::size_t>(size), static_cast<off_t>(file->position));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  file->position += static_cast<std::uint64_t>(n);
  return n;
}

tmsize_t WriteTiff(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<TiffFile*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END) base = file->size;
  // libtiff passes negative relative offsets as their two's complement.
  const std::uint64_t position = base + offset;
  if (position > static_cast<std::uint64_t>(INT64_MAX)) return static_cast<toff_t>(-1);
  file->position = position;
  return position;
}

int CloseTiff(thandle_t) {
  return 0;
}

toff_t SizeTiff(thandle_t handle) {
  return static_cast<TiffFile*>(handle)->size;
}

// No mapping: mapped pages would count as memory in use.
int MapTiff(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapTiff(thandle_t, void*, toff_t) {}

int KeepFirstError(TIFF*, void* data, const char*, const char* format, va_list arguments) {
  auto* messages = static_cast<TiffMessages*>(data);
  if (messages->error[0] == 0)
    std::vsnprintf(messages->error, sizeof messages->error, format, arguments);
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

std::string Damaged(const TiffMessages& messages) {
  if (messages.error[0] == 0) return "damaged TIFF";
  return std::string("damaged TIFF (") + messages.error + ")";
}

// The first directory's offset lies in the file header.
bool HeaderPointsInside(const PictureSource& source) {
  unsigned char head[16] = {};
  if (!ReadAt(source, 0, head, source.size < 16 ? static_cast<std::size_t>(source.size) : 16))
    return false;
  const bool little = head[0] == 'I';
  const bool big = (little ? head[2] : head[3]) == 43;  // BigTIFF
  std::uint64_t offset = 0;
  const int at = big ? 8 : 4, length = big ? 8 : 4;
  if (source.size < at + length) return false;
  for (int i = 0; i < length; ++i) {
    const int index = little ? at + length - 1 - i : at + i;
    offset = offset << 8 | head[index];
  }
  return offset < static_cast<std::uint64_t>(source.size);
}

// False for a strip or tile beyond the end of the file: libtiff would fail on it with some
// message, or leave it blank. largest: the most bytes one holds in the file, which libtiff
// reads whole (an uncompressed single strip it cuts into rows itself).
bool StripsInside(TIFF* tiff, std::int64_t fileSize, std::uint64_t& largest) {
  const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
    if (offset > static_cast<std::uint64_t>(fileSize) ||
        bytes > static_cast<std::uint64_t>(fileSize) - offset)
      return false;
    largest = std::max(largest, bytes);
  }
  return true;
}

std::string StripsTooLarge(TIFF* tiff, std::uint64_t bytes) {
  return std::string("unsupported TIFF (") + (TIFFIsTiled(tiff) ? "tiles" : "strips") + " of " +
         std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB)";
}

// libtiff's RGBA reader gives A, B, G, R with premultiplied alpha (255 when there is none).
void RepackRow(const std::uint32_t* words, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i, out += kPixelBytes) {
    const std::uint32_t p = words[i];
    WritePixel(out, OverWhitePremultiplied(p & 255, p >> 8 & 255, p >> 16 & 255, p >> 24));
  }
}
// The least rows that RGBA reader is asked for at a time.
constexpr uint32_t kLeastBandRows = 64;

// The common strip layouts, read row by row: 8-bit samples straight into their place in the
// buffer, 16-bit ones through a row of their own; libtiff's RGBA reader would hold a decoded
// strip, which may be the whole picture.
enum class RowLayout { Rgb, Rgba, Grey, GreyAlpha, Palette };

struct DirectRows {
  RowLayout layout = RowLayout::Rgb;
  int bits = 8;
  int samples = 3;  // a pixel
  bool whiteIsZero = false;
  bool premultiplied = false;
  std::uint32_t palette[256] = {};
};

bool FindDirectRows(TIFF* tiff, uint32_t width, DirectRows& rows) {
  uint16_t bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  uint16_t photometric = 0, compression = COMPRESSION_NONE, extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFIsTiled(tiff) || !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
  if ((bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG || format != SAMPLEFORMAT_UINT)
    return false;
  rows.bits = bits;
  const bool alpha =
      extraCount == 1 && extraTypes != nullptr &&
      (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
  if (extraCount > 1 || (extraCount == 1 && !alpha)) return false;
  rows.premultiplied = alpha && extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  int expected = 0;  // samples a pixel
  switch (photometric) {
    case PHOTOMETRIC_YCBCR:
      // libtiff's JPEG codec turns these into RGB itself.
      if (compression != COMPRESSION_JPEG || samples != 3 || bits != 8 ||
          !TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        return false;
      rows.layout = RowLayout::Rgb, expected = 3;
      break;
    case PHOTOMETRIC_RGB:
      rows.layout = alpha ? RowLayout::Rgba : RowLayout::Rgb, expected = alpha ? 4 : 3;
      break;
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      rows.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
      rows.layout = alpha ? RowLayout::GreyAlpha : RowLayout::Grey, expected = alpha ? 2 : 1;
      break;
    case PHOTOMETRIC_PALETTE: {
      uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (alpha || bits != 8 || !TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) ||
          red == nullptr)
        return false;
      // Old writers stored 8-bit colours in the 16-bit map, as libtiff itself allows for.
      bool eightBit = true;
      for (int i = 0; i < 256; ++i)
        eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
      const int shift = eightBit ? 0 : 8;
      for (int i = 0; i < 256; ++i)
        rows.palette[i] = static_cast<std::uint32_t>(red[i] >> shift) << 16 |
                          static_cast<std::uint32_t>(green[i] >> shift) << 8 |
                          static_cast<std::uint32_t>(blue[i] >> shift);
      rows.layout = RowLayout::Palette, expected = 1;
      break;
    }
    default:
      return false;
  }
  rows.samples = expected;
  return samples == expected &&
         TIFFScanlineSize64(tiff) == static_cast<std::uint64_t>(expected) * width * (bits / 8);
}

// A row of 16-bit samples as the row of 8-bit ones that WidenRow takes, at the start of row.
void NarrowRow(const uint16_t* samples, std::uint32_t* row, std::size_t count) {
  auto* bytes = reinterpret_cast<unsigned char*>(row);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<unsigned char>((samples[i] * 255u + 32767u) / 65535u);
}

// Widens a row read as bytes into 0x00RRGGBB, from its end, since no pixel shrinks.
void WidenRow(std::uint32_t* row, uint32_t width, const DirectRows& rows) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(row);
  for (uint32_t i = width; i-- > 0;) {
    switch (rows.layout) {
      case RowLayout::Rgb: {
        const unsigned char* p = bytes + 3 * static_cast<std::size_t>(i);
        row[i] =
            static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
        break;
      }
      case RowLayout::Rgba: {
        const unsigned char* p = bytes + 4 * static_cast<std::size_t>(i);
        row[i] = rows.premultiplied ? OverWhitePremultiplied(p[0], p[1], p[2], p[3])
                                    : OverWhite(p[0], p[1], p[2], p[3]);
        break;
      }
      case RowLayout::Grey:
      case RowLayout::GreyAlpha: {
        const bool alpha = rows.layout == RowLayout::GreyAlpha;
        const unsigned char* p = bytes + (alpha ? 2 : 1) * static_cast<std::size_t>(i);
        const std::uint32_t v = rows.whiteIsZero ? 255u - p[0] : p[0];
        row[i] = !alpha               ? v * 0x010101u
                 : rows.premultiplied ? OverWhitePremultiplied(v, v, v, p[1])
                                      : OverWhite(v, v, v, p[1]);
        break;
      }
      case RowLayout::Palette:
        row[i] = rows.palette[bytes[i]];
        break;
    }
  }
}

bool ReadTiffPixels(TIFF* tiff, Picture& picture, const PictureSource& source,
                    TiffMessages& messages, std::string& reason) {
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height)) {
    reason = "damaged TIFF (no size)";
    return false;
  }
  if (!CheckPictureSize(width, height, reason)) return false;
  const auto memory = static_cast<std::uint64_t>(DecoderMemory(std::int64_t{width} * height));
  std::uint64_t largest = 0;
  if (!StripsInside(tiff, source.size, largest)) {
    reason = "truncated";
    return false;
  }
  if (largest > memory) {
    reason = StripsTooLarge(tiff, largest);
    return false;
  }
  DirectRows direct;
  if (FindDirectRows(tiff, width, direct)) {
    if (!AllocatePixels(picture, width, height, reason)) return false;
    const std::size_t samples = static_cast<std::size_t>(direct.samples) * width;
    // A row is read and widened in a row of words of its own, then packed into its place.
    const auto words = std::make_unique_for_overwrite<std::uint32_t[]>(width);
    std::unique_ptr<uint16_t[]> wide;
    if (direct.bits == 16) wide = std::make_unique_for_overwrite<uint16_t[]>(samples);
    for (uint32_t y = 0; y < height; ++y) {
      std::uint32_t* row = words.get();
      if (TIFFReadScanline(tiff, wide ? static_cast<void*>(wide.get()) : row, y, 0) < 0) {
        reason = Damaged(messages);
        return false;
      }
      if (wide) NarrowRow(wide.get(), row, samples);
      WidenRow(row, width, direct);
      PackRow(row, width, PixelRow(picture, static_cast<int>(y)));
    }
    return true;
  }
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tiff, message)) {
    reason = std::string("unsupported TIFF (") + message + ")";
    return false;
  }
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  std::uint64_t buffer = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
  if (planar == PLANARCONFIG_SEPARATE) buffer *= samples;
  if (buffer > memory) {
    reason = StripsTooLarge(tiff, buffer);
    return false;
  }
  // A band of whole strips or rows of tiles at a time, so that each is decoded once.
  uint32_t band = 0;
  if (TIFFIsTiled(tiff))
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &band);
  else
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &band);
  band = std::clamp<uint32_t>(band, 1, height);
  if (band < kLeastBandRows) band = std::min(height, (kLeastBandRows + band - 1) / band * band);
  if (static_cast<std::uint64_t>(band) * width * 4 > memory) {
    reason = StripsTooLarge(tiff, static_cast<std::uint64_t>(band) * width * 4);
    return false;
  }
  if (!AllocatePixels(picture, width, height, reason)) return false;
  TIFFRGBAImage image;
  std::memset(&image, 0, sizeof image);
  if (!TIFFRGBAImageBegin(&image, tiff, 1, message)) {
    reason = std::string("unsupported TIFF (") + message + ")";
    return false;
  }
  // Asking for the file's own orientation leaves the rows and columns as stored.
  image.req_orientation = image.orientation;
  const auto words =
      std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(band) * width);
  int got = 1;
  for (uint32_t y = 0; got && y < height; y += band) {
    const uint32_t rows = std::min(band, height - y);
    image.row_offset = static_cast<int>(y);
    image.col_offset = 0;
    got = TIFFRGBAImageGet(&image, words.get(), width, rows);
    for (uint32_t r = 0; got && r < rows; ++r)
      RepackRow(words.get() + static_cast<std::size_t>(r) * width, width,
                PixelRow(picture, static_cast<int>(y + r)));
  }
  TIFFRGBAImageEnd(&image);
  if (!got) {
    reason = Damaged(messages);
    return false;
  }
  return true;
}

TIFF* OpenTiff(TiffFile& file, TiffMessages& messages, std::int64_t memory) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, memory);
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  TIFF* tiff = TIFFClientOpenExt("picture", "r", &file, ReadTiff, WriteTiff, SeekTiff, CloseTiff,
                                 SizeTiff, MapTiff, UnmapTiff, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

}  // namespace

bool DecodeTiff(const PictureSource& source, Picture& picture, std::string& reason) {
  if (!HeaderPointsInside(source)) {
    reason = "truncated";
    return false;
  }
  TiffFile file{source.fd, 0, static_cast<std::uint64_t>(source.size)};
  TiffMessages messages{};
  // The directory is read within the fixed share; once it tells the size, the file is opened
  // again with the pixels' share, which libtiff's strip buffers need.
  TIFF* tiff = OpenTiff(file, messages, kDecoderMemoryBase);
  uint32_t width = 0, height = 0;
  std::string refused;  // said by ReadTiffPixels
  if (tiff != nullptr && TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) &&
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) &&
      CheckPictureSize(width, height, refused)) {
    TIFFClose(tiff);
    file.position = 0;
    tiff = OpenTiff(file, messages, DecoderMemory(std::int64_t{width} * height));
  }
  if (tiff == nullptr) {
    reason = Damaged(messages);
    return false;
  }
  bool ok = ReadTiffPixels(tiff, picture, source, messages, reason);
  if (ok) {
    uint16_t orientation = ORIENTATION_TOPLEFT, unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    picture.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    float x = 0, y = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y)) {
      picture.dpiX = DotsPerInch(x, unit);
      picture.dpiY = DotsPerInch(y, unit);
    }
  }
  TIFFClose(tiff);
  return ok;
}

}  // namespace picture
