// Inside the picture library: one decoder per format, given an open regular file. Each fills
// the stored size, the pixels, the orientation and the resolution along the stored axes, or
// gives false and a reason; DecodePictureFile does the rest.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/picture_file.h"

namespace picture {

// The decoders' module: its name, and its one entry, which LoadPicture finds (linked in, or
// in the module loaded beside the program).
inline constexpr char kModuleName[] = "grupmark-pictures.so";
extern "C" bool GrupmarkDecodePicture(const char* path, Picture* picture, std::string* reason)
    __attribute__((weak));
// A JPEG's facts, a buffer for its pixels and its reduced copy (as JpegRequest says); true with
// no reduced pixels when the file is not a JPEG or has no such copy (it is read whole). Then
// the pixels of the same JPEG into that buffer, rowsIn (when given) told the stored rows in so
// far as they come; false when it is no longer a JPEG of that size, or cancel was set.
extern "C" bool GrupmarkDecodeReduced(const char* path, int level, Picture* picture,
                                      Picture* reduced, std::string* reason) __attribute__((weak));
extern "C" bool GrupmarkDecodeInto(const char* path, int storedWidth, int storedHeight,
                                   std::uint8_t* pixels, const std::atomic<bool>* cancel,
                                   void (*rowsIn)(int rows), std::string* reason)
    __attribute__((weak));
struct JpegRequest;
// LoadPicture's work, in the module; a request other than the default asks for those.
bool DecodePictureFile(const std::string& path, Picture& picture, std::string& reason,
                       const JpegRequest& request);

struct PictureSource {
  int fd = -1;
  std::int64_t size = 0;  // bytes
};

// What a JPEG's decode gives besides the whole picture into its own buffer.
struct JpegRequest {
  // With reduced and a level from 1 to 3: the picture gets its pixels allocated (not read) and,
  // in *reduced, its copy at 1 / 2^level a side from libjpeg's scaled decode (level 0: its
  // facts alone; so too where the copy's blocks would not fall where the view's have theirs).
  Picture* reduced = nullptr;
  int level = 0;
  // Level 0 into this buffer of the picture's stored size (picture's storedWidth and
  // storedHeight), not allocated: a file that is no longer of that size fails.
  std::uint8_t* into = nullptr;
  const std::atomic<bool>* cancel = nullptr;  // set: the decode stops, "cancelled"
  void (*rowsIn)(int rows) = nullptr;         // told the rows in so far, as they come
};
bool DecodeJpeg(const PictureSource& source, Picture& picture, std::string& reason,
                const JpegRequest& request = {});
bool DecodePng(const PictureSource& source, Picture& picture, std::string& reason);
bool DecodeTiff(const PictureSource& source, Picture& picture, std::string& reason);
bool DecodeWebP(const PictureSource& source, Picture& picture, std::string& reason);
bool DecodeBmp(const PictureSource& source, Picture& picture, std::string& reason);

// Checks a size from a header against the limits; false with the reason ("too large: ...").
bool CheckPictureSize(std::int64_t width, std::int64_t height, std::string& reason);
// Checks a size from a header against the limits, then allocates the pixel buffer (not
// cleared). False with the reason ("too large: ...", "not enough memory"). A decoder that must
// write wider pixels asks for bytesAPixel, packs them to kPixelBytes in place from the start,
// then gives the rest back with ReleasePixelTail.
bool AllocatePixels(Picture& picture, std::int64_t width, std::int64_t height, std::string& reason,
                    int bytesAPixel = kPixelBytes);
void ReleasePixelTail(Picture& picture, int bytesAPixel);

// count 0x00RRGGBB pixels into the picture's 3-byte form, for decoders that make whole words.
inline void PackRow(const std::uint32_t* in, std::size_t count, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i, out += kPixelBytes) WritePixel(out, in[i]);
}

// Reads exactly size bytes at offset; false at the end of the file or on an error.
bool ReadAt(const PictureSource& source, std::int64_t offset, void* data, std::size_t size);

// What an EXIF block (a TIFF header and its directories, with or without the "Exif\0\0"
// prefix) says; zero for what it does not say.
struct ExifFacts {
  int orientation = 0;
  double resolutionX = 0, resolutionY = 0;  // in the unit below
  int resolutionUnit = 2;                   // 2: inch, 3: centimetre, else none
  bool camera = false;                      // a Make or Model tag
};
ExifFacts ReadExif(const std::uint8_t* data, std::size_t size);
// Dots per inch from a resolution and a TIFF/EXIF unit; 0 when it is none or not a size.
double DotsPerInch(double resolution, int unit);
// Dots per inch from dots per metre (PNG, BMP). Writers round a whole number of dots per inch
// to whole dots per metre; that rounding is undone, so 23622 gives 600, not 599.9988.
double DotsPerInchFromMetres(double perMetre);

// Alpha composited over white paper: premultiplied channels c of alpha a give c + (255 - a).
inline std::uint32_t OverWhitePremultiplied(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                            std::uint32_t a) {
  const std::uint32_t clear = 255 - (a & 255);
  const auto channel = [clear](std::uint32_t c) { return c + clear > 255 ? 255u : c + clear; };
  return channel(r) << 16 | channel(g) << 8 | channel(b);
}
// The same for straight (not premultiplied) channels.
inline std::uint32_t OverWhite(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  const auto times = [a](std::uint32_t c) {
    const std::uint32_t x = c * a + 128;
    return (x + (x >> 8)) >> 8;  // c * a / 255, rounded
  };
  return OverWhitePremultiplied(times(r), times(g), times(b), a);
}

}  // namespace picture
