// A picture of a target read from a PNG, JPEG, TIFF, WebP or BMP file into one buffer of
// 3-byte pixels, kept as stored: the orientation the file asks for is applied by mapping
// coordinates, never by moving pixels, so the buffer is the only full-size copy.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace picture {

// Guards against decompression bombs: a header asking for more is refused before anything is
// allocated or decoded.
inline constexpr std::int64_t kMaxPicturePixels = 100'000'000;  // 100 megapixels
inline constexpr int kMaxPictureSide = 32768;
// What a decoder may use besides the pixel buffer, in proportion to the pixels: 16 MB and
// 8 bytes a pixel. The whole-image buffers of the ordinary pictures fit: a progressive JPEG's
// coefficients (3 bytes a pixel at 4:2:0, 8 for four components at full resolution), a
// lossless WebP's image of its own (4) and its file's data, libtiff's strip or tile of
// 16-bit samples (up to 8).
inline constexpr std::int64_t kDecoderMemoryBase = 16 << 20;
inline constexpr std::int64_t kDecoderBytesPerPixel = 8;
inline constexpr std::int64_t DecoderMemory(std::int64_t pixels) {
  return kDecoderMemoryBase + kDecoderBytesPerPixel * pixels;
}

// A pixel is 3 bytes, blue, green, red (OpenCV's CV_8UC3 order): a 24-megapixel photo holds
// 72 MB, where 4 bytes a pixel held 96. ReadPixel gives it as 0x00RRGGBB from one 4-byte load,
// so every buffer ends in a byte of padding after its last pixel (NewPixels).
inline constexpr int kPixelBytes = 3;
inline constexpr int kPixelPadding = 1;

enum class PictureFormat { None, Png, Jpeg, Tiff, WebP, Bmp };

struct Picture {
  PictureFormat format = PictureFormat::None;
  // The buffer as stored in the file, row by row, storedWidth pixels of kPixelBytes a row.
  int storedWidth = 0, storedHeight = 0;
  std::unique_ptr<std::uint8_t[]> pixels;
  // EXIF orientation 1..8 (1: as stored). width and height are as the user sees the picture;
  // orientations 5..8 swap them.
  int orientation = 1;
  int width = 0, height = 0;
  // Resolution stored in the file, dots per inch along the oriented x and y axes; 0 when the
  // file gives none (or only an aspect ratio).
  double dpiX = 0, dpiY = 0;
  bool camera = false;        // its EXIF names the camera that made it (Make or Model)
  std::int64_t fileSize = 0;  // bytes, to recognise the file again
};

// A buffer for count pixels of bytesAPixel (more for a decoder that packs them in place), its
// pixels not cleared. Throws std::bad_alloc.
inline std::unique_ptr<std::uint8_t[]> NewPixels(std::size_t count, int bytesAPixel = kPixelBytes) {
  const std::size_t bytes = count * static_cast<std::size_t>(bytesAPixel);
  auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(bytes + kPixelPadding);
  std::memset(pixels.get() + bytes, 0, kPixelPadding);
  return pixels;
}

// The pixel at p as 0x00RRGGBB, and back. One load and a mask, where three loads and their
// shifts made the views 15 to 40 % slower (grupmark_picture_bench).
inline std::uint32_t ReadPixel(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word & 0xFFFFFF;
  } else {
    return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
  }
}
inline void WritePixel(std::uint8_t* p, std::uint32_t rgb) {
  p[0] = static_cast<std::uint8_t>(rgb);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb >> 16);
}
// The first pixel of stored row y (0 <= y < storedHeight).
inline const std::uint8_t* PixelRow(const Picture& picture, int y) {
  return picture.pixels.get() +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.storedWidth) * kPixelBytes;
}
inline std::uint8_t* PixelRow(Picture& picture, int y) {
  return picture.pixels.get() +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.storedWidth) * kPixelBytes;
}
// Stored pixel (x, y), inside the picture, as 0x00RRGGBB.
inline std::uint32_t StoredPixel(const Picture& picture, int x, int y) {
  return ReadPixel(PixelRow(picture, y) + static_cast<std::size_t>(x) * kPixelBytes);
}

// Reads the picture at path. False when it cannot be used, with a short reason in reason
// ("no such file", "not a picture", "truncated", "too large: 40000 x 30000 pixels (limit 100
// megapixels)", ...) and picture empty. Anything in picture before is released first, so two
// pictures are never in memory at once. Refuses directories, pipes and devices without
// blocking. The orientation comes from JPEG's and WebP's EXIF and TIFF's tag; PNG and BMP are
// as stored. Transparency is composited over white paper.
bool LoadPicture(const std::string& path, Picture& picture, std::string& reason);

// The entry of that name in a module beside the program or in its library folder, loaded at
// the first call and kept, so that a run that needs none of its libraries loads none of them.
// Null with the reason when the module or the entry is missing. The picture module
// (grupmark-pictures.so) holds the decoders; the vision module, kVisionModuleName, the sheet
// and hole finders, which need OpenCV (about 4 MB of a run's memory, loaded at the first search).
inline constexpr char kVisionModuleName[] = "grupmark-vision.so";
void* FindModuleEntry(const char* module, const char* name, std::string& reason);
void* FindPictureModuleEntry(const char* name, std::string& reason);

// A point in picture coordinates: pixel (i, j) covers [i, i+1) x [j, j+1).
struct PicturePoint {
  double x = 0, y = 0;
};

// The stored-buffer point under an oriented point (as the user sees the picture).
PicturePoint MapOrientedToStored(const Picture& picture, PicturePoint oriented);
PicturePoint MapStoredToOriented(const Picture& picture, PicturePoint stored);

// Oriented pixel (x, y) is stored pixel number first + x * stepRight + y * stepDown.
struct PixelSteps {
  std::ptrdiff_t first = 0, stepRight = 1, stepDown = 0;
};
PixelSteps FindPixelSteps(const Picture& picture);
// The pixel at oriented (x, y), which must lie inside the picture, as 0x00RRGGBB.
std::uint32_t ReadOrientedPixel(const Picture& picture, int x, int y);

}  // namespace picture
