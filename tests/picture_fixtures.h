// Pictures for the picture library's tests: a synthetic target (paper, rings, a ruler and two
// holes at known places) written as each format the library reads, in a scratch directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/scratch_directory.h"

// 0x00RRGGBB pixels, row by row.
struct TestImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline constexpr std::uint32_t kPaper = 0xFFFFFF;
inline constexpr std::uint32_t kInk = 0x000000;
inline constexpr std::uint32_t kRedHole = 0xD02020;
inline constexpr std::uint32_t kBlueHole = 0x2020D0;

struct TestHole {
  int x, y;  // centre pixel, as the user sees the target
  std::uint32_t colour;
};

// 600 x 400: black rings about (300, 200), a ruler whose ends are kRulerFrom and kRulerTo
// (10 mm apart at 600 dpi) along the bottom, a red and a blue hole of radius 9.
inline constexpr int kTargetWidth = 600, kTargetHeight = 400;
inline constexpr TestHole kHoles[2] = {{120, 90, kRedHole}, {470, 310, kBlueHole}};
inline constexpr double kRulerY = 372, kRulerFromX = 40, kRulerToX = 40 + 6000 / 25.4;
TestImage MakeTarget();

// The stored pixels that show `upright` when the file's EXIF orientation is applied.
TestImage StoreForOrientation(const TestImage& upright, int orientation);
// Stored pixel (sx, sy) of a stored image of sw x sh appears at the returned oriented pixel:
// the EXIF table of where row 0 and column 0 go.
void OrientedPixelOf(int orientation, int sw, int sh, int sx, int sy, int& x, int& y);

// An EXIF block ("Exif\0\0" and a little-endian TIFF directory) with the orientation and,
// when resolution > 0, X and Y resolution in unit (2 inch, 3 centimetre); with camera, a make.
std::vector<unsigned char> MakeExif(int orientation, double resolution = 0, int unit = 2,
                                    bool camera = false);

struct JpegOptions {
  int quality = 95;
  bool jfif = true;     // write the JFIF segment
  int densityUnit = 0;  // JFIF: 0 aspect only, 1 dpi, 2 dots per cm
  int density = 1;
  std::vector<unsigned char> exif;  // written as APP1 when not empty
  bool progressive = false;
  bool grey = false;
  bool cmyk = false;  // Adobe's inverted CMYK: C, M, Y from R, G, B and no black ink
};
std::vector<unsigned char> EncodeJpeg(const TestImage& image, const JpegOptions& options = {});
// pixelsPerMetre 0: no pHYs chunk.
std::vector<unsigned char> EncodePng(const TestImage& image, unsigned pixelsPerMetre = 0,
                                     bool interlaced = false, bool alpha = false);
struct TiffOptions {
  int orientation = 1;
  double resolution = 0;   // 0: none
  double resolutionY = 0;  // 0: as resolution
  int unit = 2;
  int compression = 1;  // libtiff's COMPRESSION_ value; JPEG stores YCbCr
  int rowsPerStrip = 16;
  bool tiled = false;
  // RGB (2); grey from the green channel, black (1) or white (0) as zero; a palette (3).
  int photometric = 2;
  bool alpha = false;  // RGB with a straight alpha channel: row 0 clear, the rest opaque
  int bits = 8;        // 16: each sample v stored as v * 257 (RGB and grey)
};
std::vector<unsigned char> EncodeTiff(const TestImage& image, const TiffOptions& options = {});
// alpha: rows 0..9 clear, 10..19 half covered, the rest opaque, as EncodePng's.
std::vector<unsigned char> EncodeWebP(const TestImage& image, bool lossless,
                                      const std::vector<unsigned char>& exif = {},
                                      bool alpha = false);

struct BmpOptions {
  int bits = 24;  // 1, 4, 8 (palette from the image's colours), 16, 24, 32
  bool topDown = false;
  int infoSize = 40;                   // 12, 40, 108, 124
  std::uint32_t masks[3] = {0, 0, 0};  // red, green, blue: BI_BITFIELDS when any is set
  int pixelsPerMetre = 0;
};
std::vector<unsigned char> EncodeBmp(const TestImage& image, const BmpOptions& options = {});

std::vector<unsigned char> ReadBytes(const std::string& path);
