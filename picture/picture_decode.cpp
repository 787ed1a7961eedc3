// Reading a picture file: the format recognised by its first bytes, the file opened without
// waiting and refused unless it is a plain file, the decoder of the format, the orientation
// and the resolution put in oriented terms. Built into the decoders' module.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "picture/decoders.h"

namespace picture {

namespace {

struct FileCloser {
  int fd = -1;
  ~FileCloser() {
    if (fd >= 0) close(fd);
  }
};

std::string OpenFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "no such file";
    case EACCES:
    case EPERM:
      return "not allowed to read it";
    case ELOOP:
      return "too many links";
    case ENAMETOOLONG:
      return "name too long";
    default:
      return std::string("cannot be opened (") + std::strerror(error) + ")";
  }
}

PictureFormat RecogniseFormat(const unsigned char* head, std::size_t size) {
  const auto starts = [&](const char* magic, std::size_t length, std::size_t at = 0) {
    return size >= at + length && std::memcmp(head + at, magic, length) == 0;
  };
  if (starts("\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1A\n", 8)) return PictureFormat::Png;
  if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
    return PictureFormat::Tiff;
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return PictureFormat::WebP;
  if (starts("BM", 2)) return PictureFormat::Bmp;
  return PictureFormat::None;
}

bool Decode(PictureFormat format, const PictureSource& source, Picture& picture,
            std::string& reason, const JpegRequest& request) {
  switch (format) {
    case PictureFormat::Jpeg:
      return DecodeJpeg(source, picture, reason, request);
    case PictureFormat::Png:
      return DecodePng(source, picture, reason);
    case PictureFormat::Tiff:
      return DecodeTiff(source, picture, reason);
    case PictureFormat::WebP:
      return DecodeWebP(source, picture, reason);
    case PictureFormat::Bmp:
      return DecodeBmp(source, picture, reason);
    case PictureFormat::None:
      break;
  }
  reason = "not a picture";
  return false;
}

bool Transposed(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

}  // namespace

bool DecodePictureFile(const std::string& path, Picture& picture, std::string& reason,
                       const JpegRequest& request) {
  const int width = picture.storedWidth, height = picture.storedHeight;
  picture = Picture{};
  if (request.into != nullptr) picture.storedWidth = width, picture.storedHeight = height;
  reason.clear();
  // O_NONBLOCK: opening a pipe without a writer or some devices would wait here.
  FileCloser file;
  do {
    file.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) {
    reason = OpenFailure(errno);
    return false;
  }
  struct stat status;
  if (fstat(file.fd, &status) != 0) {
    reason = OpenFailure(errno);
    return false;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = "a directory";
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    reason = "not a plain file";
    return false;
  }
  if (status.st_size == 0) {
    reason = "empty file";
    return false;
  }
  const PictureSource source{file.fd, static_cast<std::int64_t>(status.st_size)};
  unsigned char head[12] = {};
  const std::size_t headSize =
      status.st_size < 12 ? static_cast<std::size_t>(status.st_size) : sizeof head;
  if (!ReadAt(source, 0, head, headSize)) {
    reason = "cannot be read";
    return false;
  }
  picture.format = RecogniseFormat(head, headSize);
  picture.fileSize = source.size;
  const bool reducedOrInto = request.reduced != nullptr || request.into != nullptr;
  if (reducedOrInto && picture.format != PictureFormat::Jpeg) return true;  // none: read it whole
  if (!Decode(picture.format, source, picture, reason, request)) {
    if (request.reduced != nullptr) *request.reduced = Picture{};
    picture = Picture{};
    if (reason.empty()) reason = "cannot be read";
    return false;
  }
  if (picture.orientation < 1 || picture.orientation > 8) picture.orientation = 1;
  picture.width = picture.storedWidth;
  picture.height = picture.storedHeight;
  if (Transposed(picture.orientation)) {
    std::swap(picture.width, picture.height);
    std::swap(picture.dpiX, picture.dpiY);
  }
  if (request.reduced != nullptr && request.reduced->pixels != nullptr) {
    Picture& reduced = *request.reduced;
    reduced.format = picture.format;
    reduced.orientation = picture.orientation;
    reduced.width = Transposed(picture.orientation) ? reduced.storedHeight : reduced.storedWidth;
    reduced.height = Transposed(picture.orientation) ? reduced.storedWidth : reduced.storedHeight;
  }
  return true;
}

bool CheckPictureSize(std::int64_t width, std::int64_t height, std::string& reason) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width <= 0 || height <= 0) {
    reason = "damaged: " + size;
    return false;
  }
  if (width > kMaxPicturePixels / height) {  // width * height > limit, without overflow
    reason = "too large: " + size + " (limit " + std::to_string(kMaxPicturePixels / 1'000'000) +
             " megapixels)";
    return false;
  }
  if (width > kMaxPictureSide || height > kMaxPictureSide) {
    reason = "too large: " + size + " (limit " + std::to_string(kMaxPictureSide) + " a side)";
    return false;
  }
  return true;
}

namespace {

// The whole pages of [start, end), of the system's size or of page bytes.
void AdvisePages(const std::uint8_t* start, const std::uint8_t* end, int advice,
                 std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE))) {
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace

bool AllocatePixels(Picture& picture, std::int64_t width, std::int64_t height, std::string& reason,
                    int bytesAPixel) {
  if (!CheckPictureSize(width, height, reason)) return false;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  bytesAPixel = std::max(bytesAPixel, kPixelBytes);
  const std::size_t bytes = count * static_cast<std::size_t>(bytesAPixel);
  try {
    // Not cleared: the decoder writes every pixel, and clearing would cost a pass.
    picture.pixels = NewPixels(count, bytesAPixel);
  } catch (const std::bad_alloc&) {
    reason = "not enough memory for " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels";
    return false;
  }
  picture.storedWidth = static_cast<int>(width);
  picture.storedHeight = static_cast<int>(height);
  // Left out of a core dump: a SIGQUIT or a crash would otherwise write up to 300 MB of pixels
  // before the process ends, seconds and under load far longer.
  AdvisePages(picture.pixels.get(), picture.pixels.get() + bytes, MADV_DONTDUMP);
  // On pages of 2 MB where the system gives them: the loupe's strips and a crosshair line's
  // column read a few pixels of each of many rows, a page of 4 KB each.
  AdvisePages(picture.pixels.get(), picture.pixels.get() + bytes, MADV_HUGEPAGE,
              std::uintptr_t{2} << 20);
  return true;
}

void ReleasePixelTail(Picture& picture, int bytesAPixel) {
  const std::size_t count = static_cast<std::size_t>(picture.storedWidth) *
                            static_cast<std::size_t>(picture.storedHeight);
  // The pages past the packed pixels go back to the system; nothing reads them again.
  AdvisePages(picture.pixels.get() + count * kPixelBytes,
              picture.pixels.get() + count * static_cast<std::size_t>(bytesAPixel), MADV_DONTNEED);
}

bool ReadAt(const PictureSource& source, std::int64_t offset, void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (size > 0) {
    const ssize_t n = pread(source.fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

double DotsPerInch(double resolution, int unit) {
  if (!(resolution > 0) || !(resolution < 1e7)) return 0;
  if (unit == 2) return resolution;
  if (unit == 3) return resolution * 2.54;
  return 0;
}

double DotsPerInchFromMetres(double perMetre) {
  const double dpi = DotsPerInch(perMetre / 100, 3);
  const double whole = std::round(dpi);
  // Half a dot per metre either way.
  return std::fabs(dpi - whole) <= 0.0127 ? whole : dpi;
}

// Oriented (x, y) from stored (sx, sy) in a W x H buffer, as EXIF defines the values by where
// the stored row 0 and column 0 appear: 2 mirrors, 3 turns half a turn, 4 flips, 5 transposes,
// 6 needs a quarter turn clockwise to look right, 7 transverses, 8 a quarter turn anticlockwise.

// Nothing is thrown out of the module: the program has a C++ run time of its own.
namespace {

bool DecodeCatching(const char* path, Picture* picture, std::string* reason,
                    const JpegRequest& request) {
  try {
    return DecodePictureFile(path, *picture, *reason, request);
  } catch (const std::bad_alloc&) {
    picture->pixels.reset();
    if (request.reduced != nullptr) request.reduced->pixels.reset();
    *reason = "out of memory";  // short enough to need no memory itself
    return false;
  } catch (...) {
    picture->pixels.reset();
    if (request.reduced != nullptr) request.reduced->pixels.reset();
    *reason = "cannot be read";
    return false;
  }
}

}  // namespace

extern "C" bool GrupmarkDecodePicture(const char* path, Picture* picture, std::string* reason) {
  return DecodeCatching(path, picture, reason, {});
}

extern "C" bool GrupmarkDecodeReduced(const char* path, int level, Picture* picture,
                                      Picture* reduced, std::string* reason) {
  *reduced = Picture{};
  return DecodeCatching(path, picture, reason, {.reduced = reduced, .level = level});
}

extern "C" bool GrupmarkDecodeInto(const char* path, int storedWidth, int storedHeight,
                                   std::uint8_t* pixels, const std::atomic<bool>* cancel,
                                   void (*rowsIn)(int rows), std::string* reason) {
  Picture scratch;
  scratch.storedWidth = storedWidth;
  scratch.storedHeight = storedHeight;
  return DecodeCatching(path, &scratch, reason,
                        {.into = pixels, .cancel = cancel, .rowsIn = rowsIn}) &&
         scratch.format == PictureFormat::Jpeg;
}

}  // namespace picture
