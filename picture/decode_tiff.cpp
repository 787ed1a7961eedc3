// TIFF through libtiff's RGBA reader, which turns every photometric libtiff knows into 8-bit
// RGBA, decoded straight into the picture's buffer and then repacked in place.
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "picture/decoders.h"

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

// A strip or tile beyond the end of the file: libtiff would fail on it with some message, or
// leave it blank.
bool StripsInside(TIFF* tiff, std::int64_t fileSize) {
  const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (uint32_t i = 0; i < count; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
    if (offset > static_cast<std::uint64_t>(fileSize) ||
        bytes > static_cast<std::uint64_t>(fileSize) - offset)
      return false;
  }
  return true;
}

// libtiff's RGBA reader gives A, B, G, R with premultiplied alpha (255 when there is none).
void RepackPixels(std::uint32_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    pixels[i] = OverWhitePremultiplied(p & 255, p >> 8 & 255, p >> 16 & 255, p >> 24);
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
  if (!StripsInside(tiff, source.size)) {
    reason = "truncated";
    return false;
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
  if (buffer > static_cast<std::uint64_t>(kDecoderMemory)) {
    reason = std::string("unsupported TIFF (") + (TIFFIsTiled(tiff) ? "tiles" : "strips") + " of " +
             std::to_string(buffer >> 20) + " MB)";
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
  const int got = TIFFRGBAImageGet(&image, picture.pixels.get(), width, height);
  TIFFRGBAImageEnd(&image);
  if (!got) {
    reason = Damaged(messages);
    return false;
  }
  RepackPixels(picture.pixels.get(), static_cast<std::size_t>(width) * height);
  return true;
}

}  // namespace

bool DecodeTiff(const PictureSource& source, Picture& picture, std::string& reason) {
  if (!HeaderPointsInside(source)) {
    reason = "truncated";
    return false;
  }
  TiffFile file{source.fd, 0, static_cast<std::uint64_t>(source.size)};
  TiffMessages messages{};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) {
    reason = "not enough memory";
    return false;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kDecoderMemory);
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  TIFF* tiff = TIFFClientOpenExt("picture", "r", &file, ReadTiff, WriteTiff, SeekTiff, CloseTiff,
                                 SizeTiff, MapTiff, UnmapTiff, options);
  TIFFOpenOptionsFree(options);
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
