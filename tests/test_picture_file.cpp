// Reading pictures: every format into 0x00RRGGBB, the orientation as a mapping, the stored
// resolution, and the refusals with their reasons.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "picture/picture_scale.h"
#include "tests/picture_fixtures.h"

namespace {

// The shift picks the channel of 0x00RRGGBB: 16 for red, 8 for green, 0 for blue.
int Channel(std::uint32_t p, int shift) {
  return static_cast<int>(p >> shift & 255);
}

// The largest difference of one channel between two colours.
int Difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(Channel(a, shift) - Channel(b, shift)));
  return most;
}

// Reads the picture, failing the test rather than hanging when the load blocks.
bool LoadWithin(const std::string& path, picture::Picture& picture, std::string& reason) {
  // The load runs on its own thread and writes to the caller's picture and reason by reference, so
  // this function must not return before that thread is done.
  auto load =
      std::async(std::launch::async, [&] { return picture::LoadPicture(path, picture, reason); });
  if (load.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    ADD_FAILURE() << path << ": LoadPicture blocked";
    // Let a reader waiting for a pipe's writer go.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    // Opening a pipe for writing without blocking fails when nobody is reading it, so the
    // descriptor may be negative. When it does open, the blocked reader wakes and then meets the
    // end of the file as soon as this end is closed.
    if (fd >= 0) close(fd);
  }
  // Waits for the thread even after a timeout, which is why a blocked reader has to be released
  // first. The failure is already recorded by then, so the result cannot hide it.
  return load.get();
}

// Every oriented pixel against the upright target: exactly, or within a lossy codec's error.
void ExpectShowsTarget(const picture::Picture& picture, const TestImage& target, bool exact,
                       const std::string& what) {
  // The sizes come first because the loops below index both pictures by the target's size. A
  // failed ASSERT leaves only this function, so the caller goes on with its next case.
  ASSERT_EQ(picture.width, target.width) << what;
  ASSERT_EQ(picture.height, target.height) << what;
  long long errors = 0, total = 0;
  for (int y = 0; y < target.height; ++y) {
    for (int x = 0; x < target.width; ++x) {
      const std::uint32_t got = picture::ReadOrientedPixel(picture, x, y);
      ASSERT_EQ(got >> 24, 0u) << what << " at " << x << "," << y;
      if (exact && got != target.at(x, y)) {
        // Every mismatch is counted but only the first four are printed; a picture turned the
        // wrong way would otherwise report nearly every pixel.
        ++errors;
        if (errors < 5) ADD_FAILURE() << what << " at " << x << "," << y << ": " << std::hex << got;
      }
      total += Difference(got, target.at(x, y));
    }
  }
  EXPECT_EQ(errors, 0) << what;
  // The mean over all pixels of each one's worst channel. It bounds the codec's error for lossy
  // pictures and is 0 for exact ones.
  EXPECT_LT(static_cast<double>(total) / (target.width * target.height), 4.0) << what;
  // The holes cover too few pixels to move the mean, so a decoder could lose them and still pass
  // above. Each is therefore checked by itself, with a wider limit for the blur of a lossy codec.
  for (const TestHole& hole : kHoles)
    EXPECT_LE(
        Difference(picture::ReadOrientedPixel(picture, hole.x, hole.y), target.at(hole.x, hole.y)),
        40)
        << what << ": hole at " << hole.x << "," << hole.y;
}

// What the loader must report for the bytes. The resolutions are those of the upright picture, so
// an orientation that swaps the axes swaps them too. When exact is false only the lossy limits of
// ExpectShowsTarget apply.
struct FormatCase {
  std::string name;
  std::vector<unsigned char> bytes;
  picture::PictureFormat format;
  int orientation;
  bool exact;
  double dpiX, dpiY;
};

// The target rearranged so that showing it with this orientation gives the upright target back.
// All cases can then be compared with one image.
TestImage Stored(int orientation) {
  return StoreForOrientation(MakeTarget(), orientation);
}

// Black and white only, for the 1-bit BMP.
TestImage TwoColours() {
  TestImage image = MakeTarget();
  for (std::uint32_t& p : image.pixels) p = p == kPaper ? kPaper : kInk;
  return image;
}

TEST(PictureFile, EveryFormatShowsTheTargetWithItsOrientationAndResolution) {
  const TestImage target = MakeTarget();
  std::vector<FormatCase> cases;
  // PNG stores pixels per metre: 23622 * 0.0254 = 599.9988, which passes as 600 within the 0.01
  // allowed below.
  cases.push_back(
      {"PNG, 600 dpi", EncodePng(target, 23622), picture::PictureFormat::Png, 1, true, 600, 600});
  cases.push_back(
      {"interlaced PNG", EncodePng(target, 0, true), picture::PictureFormat::Png, 1, true, 0, 0});
  {
    JpegOptions turned;
    turned.exif = MakeExif(6, 300);
    cases.push_back({"JPEG turned by EXIF 6, 300 dpi in EXIF", EncodeJpeg(Stored(6), turned),
                     picture::PictureFormat::Jpeg, 6, false, 300, 300});
  }
  {
    // libexif left to itself would add a resolution of 72 dpi here.
    JpegOptions orientationOnly;
    orientationOnly.jfif = false;
    orientationOnly.exif = MakeExif(6);
    cases.push_back({"JPEG with EXIF of an orientation alone",
                     EncodeJpeg(Stored(6), orientationOnly), picture::PictureFormat::Jpeg, 6, false,
                     0, 0});
  }
  {
    JpegOptions screen;
    screen.densityUnit = 1, screen.density = 72;
    cases.push_back({"JPEG, 72 dpi JFIF", EncodeJpeg(target, screen), picture::PictureFormat::Jpeg,
                     1, false, 72, 72});
  }
  {
    JpegOptions camera;
    camera.jfif = false;
    // The resolution unit 3 means centimetres, so 118.11 * 2.54 = 299.9994 dpi.
    camera.exif = MakeExif(8, 118.11, 3);
    cases.push_back({"JPEG without JFIF, EXIF 8, dots per cm", EncodeJpeg(Stored(8), camera),
                     picture::PictureFormat::Jpeg, 8, false, 300, 300});
  }
  {
    JpegOptions progressive;
    progressive.progressive = true;
    progressive.exif = MakeExif(3);
    // Density unit 2 is dots per centimetre: 236 * 2.54 = 599.44 dpi.
    progressive.densityUnit = 2, progressive.density = 236;  // JFIF wins over EXIF
    cases.push_back({"progressive JPEG, EXIF 3", EncodeJpeg(Stored(3), progressive),
                     picture::PictureFormat::Jpeg, 3, false, 599.44, 599.44});
  }
  {
    JpegOptions cmyk;
    cmyk.cmyk = true;
    cases.push_back({"Adobe CMYK JPEG", EncodeJpeg(target, cmyk), picture::PictureFormat::Jpeg, 1,
                     false, 0, 0});
  }
  {
    TiffOptions lzw;
    lzw.compression = COMPRESSION_LZW, lzw.resolution = 300;
    cases.push_back({"TIFF, LZW, 300 dpi", EncodeTiff(target, lzw), picture::PictureFormat::Tiff, 1,
                     true, 300, 300});
    TiffOptions tiled;
    // Orientation 5 exchanges the axes, so the file's 300 across and 600 down are expected as 600
    // across and 300 down.
    tiled.tiled = true, tiled.orientation = 5, tiled.resolution = 300, tiled.resolutionY = 600;
    cases.push_back({"tiled TIFF, orientation 5, 300 x 600 dpi", EncodeTiff(Stored(5), tiled),
                     picture::PictureFormat::Tiff, 5, true, 600, 300});
    TiffOptions deflate;
    // 400 rows are the target's whole height, which puts all of it in a single strip.
    deflate.compression = COMPRESSION_ADOBE_DEFLATE, deflate.rowsPerStrip = 400;
    cases.push_back({"TIFF, one deflated strip", EncodeTiff(target, deflate),
                     picture::PictureFormat::Tiff, 1, true, 0, 0});
  }
  cases.push_back({"lossless WebP, EXIF 7, 600 dpi", EncodeWebP(Stored(7), true, MakeExif(7, 600)),
                   picture::PictureFormat::WebP, 7, true, 600, 600});
  cases.push_back(
      {"lossy WebP", EncodeWebP(target, false), picture::PictureFormat::WebP, 1, false, 0, 0});
  {
    BmpOptions bottomUp;
    bottomUp.pixelsPerMetre = 23622;
    cases.push_back({"24-bit BMP, 600 dpi", EncodeBmp(target, bottomUp),
                     picture::PictureFormat::Bmp, 1, true, 600, 600});
    BmpOptions palette8;
    // The rows run from the top here, while a BMP normally starts with its bottom row; a reader
    // that ignored this would show the picture upside down.
    palette8.bits = 8, palette8.topDown = true;
    cases.push_back({"8-bit top-down BMP", EncodeBmp(target, palette8), picture::PictureFormat::Bmp,
                     1, true, 0, 0});
    BmpOptions palette4;
    palette4.bits = 4;
    cases.push_back(
        {"4-bit BMP", EncodeBmp(target, palette4), picture::PictureFormat::Bmp, 1, true, 0, 0});
    BmpOptions core;
    // The 12-byte header has 16-bit sizes, no field for a resolution and palette entries of three
    // bytes instead of four.
    core.bits = 8, core.infoSize = 12;
    cases.push_back({"8-bit BMP, 12-byte header", EncodeBmp(target, core),
                     picture::PictureFormat::Bmp, 1, true, 0, 0});
    BmpOptions plain32;
    plain32.bits = 32;
    cases.push_back(
        {"32-bit BMP", EncodeBmp(target, plain32), picture::PictureFormat::Bmp, 1, true, 0, 0});
    BmpOptions tenBits;
    // Ten bits hold every 8-bit value without loss, so this case stays exact although each channel
    // has to be scaled back down.
    tenBits.bits = 32, tenBits.masks[0] = 0x3FF00000, tenBits.masks[1] = 0x000FFC00,
    tenBits.masks[2] = 0x000003FF;
    cases.push_back({"32-bit BMP, 10 bits a colour", EncodeBmp(target, tenBits),
                     picture::PictureFormat::Bmp, 1, true, 0, 0});
    BmpOptions fiveBits;
    // Five bits a channel drop the low three of each colour, so this case and the 5-6-5 one are
    // compared as lossy.
    fiveBits.bits = 16;
    cases.push_back({"16-bit BMP, 5-5-5", EncodeBmp(target, fiveBits), picture::PictureFormat::Bmp,
                     1, false, 0, 0});
    BmpOptions v5;
    v5.bits = 16, v5.infoSize = 124, v5.masks[0] = 0xF800, v5.masks[1] = 0x07E0,
    v5.masks[2] = 0x001F;
    cases.push_back({"16-bit BMP, 5-6-5, 124-byte header", EncodeBmp(target, v5),
                     picture::PictureFormat::Bmp, 1, false, 0, 0});
  }

  ScratchDirectory dir;
  for (const FormatCase& c : cases) {
    picture::Picture picture;
    std::string reason;
    // The same name without an extension serves every case, so the format can only be recognised
    // from the bytes.
    const std::string path = dir.Write("picture", c.bytes);
    ASSERT_TRUE(picture::LoadPicture(path, picture, reason)) << c.name << ": " << reason;
    EXPECT_EQ(picture.format, c.format) << c.name;
    EXPECT_EQ(picture.orientation, c.orientation) << c.name;
    EXPECT_NEAR(picture.dpiX, c.dpiX, 0.01) << c.name;
    EXPECT_NEAR(picture.dpiY, c.dpiY, 0.01) << c.name;
    EXPECT_EQ(picture.fileSize, static_cast<std::int64_t>(c.bytes.size())) << c.name;
    // The scale trusts the stored resolution from 150 dpi on.
    EXPECT_EQ(picture::ScaleFromFile(picture).source == picture::ScaleSource::FileResolution,
              c.dpiX >= 150 && c.dpiX == c.dpiY)
        << c.name;
    ExpectShowsTarget(picture, target, c.exact, c.name);
  }
  // The 1-bit BMP needs a picture of two colours.
  BmpOptions oneBit;
  // One bit holds two colours, so the target is first reduced to paper and ink; then even this
  // depth can be compared exactly.
  oneBit.bits = 1;
  const TestImage twoColours = TwoColours();
  picture::Picture picture;
  std::string reason;
  ASSERT_TRUE(picture::LoadPicture(dir.Write("one-bit.bmp", EncodeBmp(twoColours, oneBit)), picture,
                                   reason))
      << reason;
  for (int y = 0; y < twoColours.height; ++y)
    for (int x = 0; x < twoColours.width; ++x)
      ASSERT_EQ(picture::ReadOrientedPixel(picture, x, y), twoColours.at(x, y)) << x << "," << y;
}

// The decoders that read transparency through a wider row (PNG, the interlaced one keeping the
// alpha of every pixel between its passes) or a wider buffer packed in place (WebP).
TEST(PictureFile, TransparencyIsCompositedOverWhitePaper) {
  // The target's rows under the transparency coloured, so that paper cannot hide a fault.
  TestImage target = MakeTarget();
  // Covers the 20 rows that get an alpha below 255. Red changes with x and green with y, so a
  // shifted or swapped row shows as well; y * 12 reaches at most 228 and stays within its byte.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < target.width; ++x)
      target.at(x, y) = static_cast<std::uint32_t>((x * 7 & 255) << 16 | (y * 12) << 8 | 0x30);
  const std::pair<const char*, std::vector<unsigned char>> cases[] = {
      {"PNG", EncodePng(target, 0, false, true)},
      {"interlaced PNG", EncodePng(target, 0, true, true)},
      {"lossless WebP", EncodeWebP(target, true, {}, true)},
  };
  ScratchDirectory dir;
  for (const auto& [name, bytes] : cases) {
    picture::Picture picture;
    std::string reason;
    ASSERT_TRUE(picture::LoadPicture(dir.Write("picture", bytes), picture, reason))
        << name << ": " << reason;
    ASSERT_EQ(picture.width, target.width) << name;
    ASSERT_EQ(picture.height, target.height) << name;
    int wrong = 0;
    for (int y = 0; y < target.height; ++y) {
      // Rows 0 to 9 are fully transparent, 10 to 19 half transparent and the rest opaque, as the
      // fixtures are expected to write them.
      const int alpha = y < 10 ? 0 : y < 20 ? 128 : 255;
      for (int x = 0; x < target.width; ++x) {
        std::uint32_t expected = 0;
        for (int shift : {0, 8, 16}) {
          const int c = static_cast<int>(target.at(x, y) >> shift & 255);
          // The colour's share, rounded, plus white's share. For blue 0x30 = 48 at alpha 128 this
          // is (6144 + 127) / 255 = 24, plus 127, so 151. Alpha 0 gives 255 and alpha 255 gives
          // the colour itself.
          const int over = (c * alpha + 127) / 255 + 255 - alpha;
          expected |= static_cast<std::uint32_t>(over) << shift;
        }
        const std::uint32_t got = picture::ReadOrientedPixel(picture, x, y);
        // One step of difference is allowed for another way of rounding. The count rises only for
        // pixels beyond that, and only the first four are printed.
        if (Difference(got, expected) > 1 && ++wrong < 5)
          ADD_FAILURE() << name << " at " << x << "," << y << ": " << std::hex << got << " for "
                        << expected;
      }
    }
    EXPECT_EQ(wrong, 0) << name;
  }
}

TEST(PictureFile, TiffLayoutsReadAsTheirColours) {
  const TestImage target = MakeTarget();
  TestImage grey = target, clearTop = target;
  // Grey is the green channel repeated in all three: 0x406080 becomes 0x606060. clearTop has its
  // first row in paper, which is what the alpha cases must show there.
  for (std::uint32_t& p : grey.pixels) p = (p >> 8 & 255) * 0x010101u;
  for (int x = 0; x < target.width; ++x) clearTop.at(x, 0) = kPaper;
  struct Case {
    const char* name;
    TiffOptions options;
    // A reference to one of the local images above, which therefore have to outlive the table.
    const TestImage& expected;
    bool exact;
  };
  // Sets only what differs between the layouts and leaves the other options at their defaults.
  const auto options = [](int photometric, int compression, bool alpha = false, int bits = 8) {
    TiffOptions o;
    o.photometric = photometric, o.compression = compression, o.alpha = alpha, o.bits = bits;
    return o;
  };
  // The 16-bit cases stay exact because a widened 8-bit value must come back as the same 8 bits.
  // Only the JPEG one is lossy.
  const Case cases[] = {
      {"grey, black is zero", options(PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW), grey, true},
      {"grey, white is zero", options(PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE), grey, true},
      {"palette", options(PHOTOMETRIC_PALETTE, COMPRESSION_PACKBITS), target, true},
      {"RGB and alpha over white", options(PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, true),
       clearTop, true},
      {"JPEG in YCbCr", options(PHOTOMETRIC_RGB, COMPRESSION_JPEG), target, false},
      {"16-bit RGB", options(PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE, false, 16), target, true},
      {"16-bit RGB and alpha", options(PHOTOMETRIC_RGB, COMPRESSION_LZW, true, 16), clearTop, true},
      {"16-bit grey", options(PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, false, 16), grey, true},
  };
  ScratchDirectory dir;
  for (const Case& c : cases) {
    picture::Picture picture;
    std::string reason;
    ASSERT_TRUE(picture::LoadPicture(dir.Write("layout.tif", EncodeTiff(target, c.options)),
                                     picture, reason))
        << c.name << ": " << reason;
    ExpectShowsTarget(picture, c.expected, c.exact, c.name);
  }
}

// Pictures as cameras, scanners and messaging exports make them, whose decoders need buffers
// in proportion to their pixels: a progressive JPEG's coefficients, a lossless WebP's own
// image, a 16-bit TIFF's one strip.
TEST(PictureFile, LargeOrdinaryPicturesOpen) {
  TestImage large;
  large.width = 3000, large.height = 2000;
  // One flat colour keeps the encoded files small while the decoders still need buffers for all 6
  // million pixels. The single paper pixel in the last corner shows whether decoding got to the
  // end.
  large.pixels.assign(static_cast<std::size_t>(large.width) * large.height, 0x406080);
  large.at(2999, 1999) = kPaper;
  JpegOptions progressive;
  progressive.progressive = true;
  TiffOptions oneStrip;
  // 3000 * 2000 pixels of three 16-bit samples make 36,000,000 bytes, all in one strip.
  oneStrip.bits = 16, oneStrip.rowsPerStrip = large.height;
  TestImage wide = large;  // 5 megapixels
  wide.width = 2500;
  // Cutting the flat array rewraps the rows at the new width, which is harmless only because they
  // are all one colour. The old paper pixel falls off the end, so a new one is set in the new last
  // corner.
  wide.pixels.resize(static_cast<std::size_t>(wide.width) * wide.height);
  wide.at(2499, 1999) = kPaper;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const TestImage& image;
    bool exact;
  };
  const Case cases[] = {
      {"progressive JPEG of 3000 x 2000", EncodeJpeg(large, progressive), large, false},
      {"lossless WebP of 2500 x 2000", EncodeWebP(wide, true), wide, true},
      {"16-bit TIFF of 3000 x 2000 in one strip of 36 MB", EncodeTiff(large, oneStrip), large,
       true},
  };
  ScratchDirectory dir;
  for (const Case& c : cases) {
    picture::Picture picture;
    std::string reason;
    ASSERT_TRUE(picture::LoadPicture(dir.Write("large", c.bytes), picture, reason))
        << c.name << ": " << reason;
    ASSERT_EQ(picture.width, c.image.width) << c.name;
    ASSERT_EQ(picture.height, c.image.height) << c.name;
    // The last pixel, of paper, is read too (a lossy codec smears a single one).
    const int last = c.image.width - 1;
    // Both heights are 2000, so 1999 is the last row of every case, and the middle point lies
    // inside both widths.
    for (const auto& [x, y] : {std::pair{0, 0}, {1234, 987}, {last, 1999}}) {
      const std::uint32_t got = picture::ReadOrientedPixel(picture, x, y);
      if (c.exact) {
        EXPECT_EQ(got, c.image.at(x, y)) << c.name << " at " << x << "," << y;
      } else if (x != last) {
        EXPECT_LE(Difference(got, c.image.at(x, y)), 12) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(PictureFile, GreyJpegReadsAsGreyPixels) {
  ScratchDirectory dir;
  JpegOptions grey;
  grey.grey = true;
  picture::Picture picture;
  std::string reason;
  ASSERT_TRUE(
      picture::LoadPicture(dir.Write("grey.jpg", EncodeJpeg(MakeTarget(), grey)), picture, reason))
      << reason;
  // A sample of the stored buffer rather than of the upright picture. The step of 97 does not
  // divide the width of 600, so successive rows are sampled in different columns.
  for (int i = 0; i < picture.storedWidth * picture.storedHeight; i += 97) {
    const std::uint32_t p =
        picture::StoredPixel(picture, i % picture.storedWidth, i / picture.storedWidth);
    // Holds only if all three channels are equal and the top byte is 0.
    EXPECT_EQ(p, (p & 255) * 0x010101u) << i;
  }
  EXPECT_LT(picture::ReadOrientedPixel(picture, 300, 200) & 255, 40u);  // the aiming mark
  EXPECT_GT(picture::ReadOrientedPixel(picture, 10, 10) & 255, 215u);   // paper
}

// A stored hole lands where the user sees it under every orientation, and the mapping of
// points, its inverse and the pixel steps agree.
TEST(PictureFile, EveryOrientationMapsStoredPixelsToWhereTheUserSeesThem) {
  ScratchDirectory dir;
  const TestImage target = MakeTarget();
  // Strips are read row by row, tiles through libtiff's RGBA reader: both keep stored order.
  for (int turn = 0; turn < 16; ++turn) {
    // Two turns for each orientation from 1 to 8, even ones in strips and odd ones in tiles: turn
    // 11 is orientation 6 in tiles.
    const int orientation = turn / 2 + 1;
    TiffOptions options;
    options.orientation = orientation;
    options.tiled = turn % 2 == 1;
    const TestImage stored = StoreForOrientation(target, orientation);
    picture::Picture picture;
    std::string reason;
    ASSERT_TRUE(
        picture::LoadPicture(dir.Write("turned.tif", EncodeTiff(stored, options)), picture, reason))
        << reason;
    // The buffer keeps the file's own layout, so under orientations 5 to 8 its width is the
    // target's height. The orientation is applied only when pixels are read.
    EXPECT_EQ(picture.storedWidth, stored.width);
    EXPECT_EQ(picture.orientation, orientation);
    ExpectShowsTarget(picture, target, true, "orientation " + std::to_string(orientation));
    for (const TestHole& hole : kHoles) {
      // The centre of the pixel is mapped, not its corner. Mirrored across a width of 600, x = 0.5
      // becomes 599.5 and truncates to pixel 599, while x = 0 would become 600, outside the
      // buffer.
      const picture::PicturePoint at =
          picture::MapOrientedToStored(picture, {hole.x + 0.5, hole.y + 0.5});
      const int sx = static_cast<int>(at.x), sy = static_cast<int>(at.y);
      int x = 0, y = 0;
      // The fixture's own mapping is a second opinion: an error made alike in both of the picture
      // module's mappings would cancel out in the round trip below, but not here.
      OrientedPixelOf(orientation, stored.width, stored.height, sx, sy, x, y);
      EXPECT_EQ(x, hole.x) << orientation;
      EXPECT_EQ(y, hole.y) << orientation;
      EXPECT_EQ(picture::StoredPixel(picture, sx, sy), hole.colour);
      const picture::PicturePoint back = picture::MapStoredToOriented(picture, at);
      EXPECT_DOUBLE_EQ(back.x, hole.x + 0.5);
      EXPECT_DOUBLE_EQ(back.y, hole.y + 0.5);
    }
    // The corners of the picture map onto the corners of the buffer.
    const picture::PicturePoint far = picture::MapOrientedToStored(picture, {600, 400});
    // Points lie on a continuous plane, so the far corner maps to 0 or to the full width or
    // height, not to the last pixel's index.
    EXPECT_TRUE((far.x == 0 || far.x == stored.width) && (far.y == 0 || far.y == stored.height));
  }
}

TEST(PictureFile, LoadingReleasesTheEarlierPictureAndAFailureLeavesNone) {
  ScratchDirectory dir;
  picture::Picture picture;
  std::string reason;
  ASSERT_TRUE(picture::LoadPicture(dir.Write("a.png", EncodePng(MakeTarget())), picture, reason));
  // The same picture object is loaded again on purpose: after a failure it must be empty and must
  // not go on showing the earlier picture.
  EXPECT_FALSE(picture::LoadPicture(dir.path + "/missing.png", picture, reason));
  EXPECT_EQ(picture.pixels, nullptr);
  EXPECT_EQ(picture.width, 0);
  EXPECT_EQ(picture.format, picture::PictureFormat::None);
}

// --- Refusals ---

std::uint32_t Crc(const unsigned char* data, std::size_t size) {
  // The CRC-32 that PNG uses, lowest bit first: it starts with all bits set and is inverted at the
  // end.
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// PNG stores its numbers with the high byte first, unlike the TIFF, WebP and BMP bytes made below.
void PutBig32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<unsigned char>(v >> shift));
}

// The signature and an IHDR chunk, with no image data. The CRC is correct, so a refusal can come
// from the size but not from a damaged header.
std::vector<unsigned char> PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The chunk's length counts its data only: 4 bytes of width, 4 of height and the 5 added below.
  PutBig32(out, 13);
  // The CRC covers the chunk's type and data but not its length, so its start is remembered here:
  // 4 + 13 = 17 bytes.
  const std::size_t type = out.size();
  out.insert(out.end(), {'I', 'H', 'D', 'R'});
  PutBig32(out, width);
  PutBig32(out, height);
  out.insert(out.end(), {8, 2, 0, 0, 0});
  PutBig32(out, Crc(out.data() + type, out.size() - type));
  return out;
}

// SOF0's height and width replaced.
std::vector<unsigned char> JpegClaiming(std::vector<unsigned char> jpeg, int width, int height) {
  // Starts after the two bytes of the start marker; the bound keeps i + 8 inside the data. Only a
  // baseline frame is marked 0xC0, so a progressive JPEG would give an empty result here.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // After the marker come two bytes of length and one of precision, then the height before the
      // width, each with its high byte first.
      jpeg[i + 5] = static_cast<unsigned char>(height >> 8),
               jpeg[i + 6] = static_cast<unsigned char>(height);
      jpeg[i + 7] = static_cast<unsigned char>(width >> 8),
               jpeg[i + 8] = static_cast<unsigned char>(width);
      return jpeg;
    }
  }
  return {};
}

// A grey TIFF of one strip, by hand: its pixel data zeros when given (stripBytes of them, or
// one byte a pixel), else none at all.
std::vector<unsigned char> MinimalTiff(std::uint32_t width, std::uint32_t height, bool pixels,
                                       std::uint32_t compression = 1,
                                       std::uint32_t stripBytes = 0) {
  // One byte a pixel. For 20000 x 20000 this is 400,000,000, which still fits in 32 bits.
  if (stripBytes == 0) stripBytes = width * height;
  std::vector<unsigned char> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  const auto put32 = [&](std::uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // The file header, the entry count, the entries of 12 bytes and the end mark take 8 + 2 + 108 +
  // 4 = 122 bytes, and the strip begins right after them. The number of entries has to match the
  // calls below.
  const std::uint32_t entries = 9, data = 8 + 2 + 12 * entries + 4;
  put16(entries);
  // Every entry holds one value. Writing a 16-bit value as 32 bits works because the low byte
  // comes first and the rest of the field is 0.
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    put16(tag), put16(type), put32(1), put32(value);
  };
  // The tags must be in ascending order. With rows per strip equal to the height, the whole image
  // is the one strip at the data offset.
  entry(256, 4, width);
  entry(257, 4, height);
  entry(258, 3, 8);
  entry(259, 3, compression);
  entry(262, 3, 1);
  entry(273, 4, data);
  entry(277, 3, 1);
  entry(278, 4, height);
  entry(279, 4, stripBytes);
  put32(0);
  // Without pixels the file ends after its directory although the entry still claims a strip, so
  // only a reader that checks the size first can give the size as its reason.
  if (pixels) out.resize(out.size() + stripBytes, 0);
  return out;
}

// The VP8L header alone: enough for WebPGetFeatures to tell the size.
std::vector<unsigned char> LosslessWebPHeader(std::uint32_t width, std::uint32_t height) {
  std::vector<unsigned char> out = {'R', 'I', 'F', 'F', 18,  0, 0, 0, 'W', 'E', 'B',
                                    'P', 'V', 'P', '8', 'L', 5, 0, 0, 0,   0x2F};
  // VP8L stores each side less one in 14 bits, so 16384 becomes 16383 and is the largest side the
  // header can express.
  const std::uint32_t bits = (width - 1) | (height - 1) << 14;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  // The chunk's 5 bytes are an odd number and need one byte of padding, which the RIFF size
  // counts: 4 + 8 + 5 + 1 = 18.
  out.push_back(0);
  return out;
}

// A WebP with a chunk of no meaning after its image, its RIFF size grown to hold it.
std::vector<unsigned char> Padded(std::vector<unsigned char> webp, std::uint32_t padding) {
  // The RIFF size leaves out its own first 8 bytes, and the new chunk adds 8 bytes of header to
  // its padding. The 26-byte header file thus goes from 18 to 26 + padding. An even padding needs
  // no extra byte.
  const std::uint32_t riff = static_cast<std::uint32_t>(webp.size()) - 8 + 8 + padding;
  for (int i = 0; i < 4; ++i) webp[4 + i] = static_cast<unsigned char>(riff >> (8 * i));
  for (const char c : {'P', 'A', 'D', ' '}) webp.push_back(static_cast<unsigned char>(c));
  for (int i = 0; i < 4; ++i) webp.push_back(static_cast<unsigned char>(padding >> (8 * i)));
  webp.resize(webp.size() + padding, 0);
  return webp;
}

std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, double fraction) {
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
  return bytes;
}

// The size must not exceed the data's, as resize would then add zeros instead of cutting.
std::vector<unsigned char> CutAt(std::vector<unsigned char> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Overwrites bytes of a valid BMP, so that a single field is at fault. The offset counts from the
// start of the file, whose own header takes 14 bytes, and the field is given low byte first.
std::vector<unsigned char> BmpWith(std::size_t at, std::vector<unsigned char> field, int bits = 8) {
  BmpOptions options;
  options.bits = bits;
  std::vector<unsigned char> bmp = EncodeBmp(MakeTarget(), options);
  for (std::size_t i = 0; i < field.size(); ++i) bmp[at + i] = field[i];
  return bmp;
}

// The path comes from a function rather than a string because each case gets a new directory, and
// a file, pipe or name in it can only be made once that exists.
struct BadCase {
  std::string name;
  std::function<std::string(const ScratchDirectory&)> make;  // gives the path to load
  std::string reason;
  bool prefix = false;  // reason is only how it starts
};

TEST(PictureFile, RefusesUnusablePicturesWithAReasonAndNeverBlocks) {
  const TestImage target = MakeTarget();
  const std::vector<unsigned char> png = EncodePng(target), jpeg = EncodeJpeg(target),
                                   tiff = EncodeTiff(target), webp = EncodeWebP(target, false),
                                   bmp = EncodeBmp(target);
  const auto file = [](std::string name, std::vector<unsigned char> bytes) {
    // Name and bytes are captured by value because the returned function runs only later, in the
    // loop over the cases.
    return [name, bytes](const ScratchDirectory& dir) { return dir.Write(name, bytes); };
  };
  // A WebP cut short whose RIFF size was made to fit: only the decoder sees the cut.
  std::vector<unsigned char> webpRefitted = Cut(webp, 0.6);
  const auto refitted = static_cast<std::uint32_t>(webpRefitted.size() - 8);
  for (int i = 0; i < 4; ++i) webpRefitted[4 + i] = static_cast<unsigned char>(refitted >> (8 * i));
  // And its image chunk refitted too: only libwebp's decoder can tell.
  std::vector<unsigned char> webpRefittedChunk = webpRefitted;
  // The image chunk's size stands at offset 16 and covers what is left after the 4 bytes of the
  // form name and the chunk's own 8-byte header, hence the 12.
  for (int i = 0; i < 4; ++i)
    webpRefittedChunk[16 + i] = static_cast<unsigned char>((refitted - 12) >> (8 * i));
  std::vector<unsigned char> badCrc = png;
  // 8 bytes of signature, 4 of length, 4 of type and 13 of data put the CRC at offset 29.
  badCrc[29] ^= 0xFF;  // IHDR's CRC

  const std::vector<BadCase> cases = {
      {"missing", [](const ScratchDirectory& dir) { return dir.path + "/missing.jpg"; },
       "no such file"},
      {"empty", file("empty.png", {}), "empty file"},
      {"text", file("notes.jpg", {'s', 'h', 'o', 't', 's', '\n'}), "not a picture"},
      {"a directory", [](const ScratchDirectory& dir) { return dir.path; }, "a directory"},
      {"a pipe without a writer",
       [](const ScratchDirectory& dir) {
         // Opening a pipe for reading normally waits for a writer, and none ever comes here; a
         // loader that opened it that way would hang.
         const std::string path = dir.path + "/pipe.png";
         mkfifo(path.c_str(), 0600);
         return path;
       },
       "not a plain file"},
      {"a device", [](const ScratchDirectory&) { return std::string("/dev/zero"); },
       "not a plain file"},
      {"truncated PNG", file("cut.png", Cut(png, 0.6)), "truncated"},
      {"PNG cut inside its header", file("cut.png", CutAt(png, 20)), "truncated"},
      {"truncated JPEG", file("cut.jpg", Cut(jpeg, 0.6)), "truncated"},
      {"JPEG cut inside its header", file("cut.jpg", CutAt(jpeg, 150)), "truncated"},
      {"truncated TIFF", file("cut.tif", Cut(tiff, 0.6)), "truncated"},
      {"TIFF cut before its last strip", file("cut.tif", CutAt(tiff, tiff.size() - 2000)),
       "truncated"},
      {"truncated WebP", file("cut.webp", Cut(webp, 0.6)), "truncated"},
      {"WebP cut with its size refitted", file("cut.webp", webpRefitted), "truncated"},
      {"WebP cut with its sizes refitted", file("cut.webp", webpRefittedChunk), "truncated"},
      {"truncated BMP", file("cut.bmp", Cut(bmp, 0.6)), "truncated"},
      {"PNG header of 40000 x 30000", file("huge.png", PngHeaderOnly(40000, 30000)),
       "too large: 40000 x 30000 pixels (limit 100 megapixels)"},
      {"JPEG header of 65000 x 2000", file("huge.jpg", JpegClaiming(jpeg, 65000, 2000)),
       "too large: 65000 x 2000 pixels (limit 100 megapixels)"},
      {"TIFF header of 20000 x 20000", file("huge.tif", MinimalTiff(20000, 20000, false)),
       "too large: 20000 x 20000 pixels (limit 100 megapixels)"},
      {"WebP header of 16384 x 16384", file("huge.webp", LosslessWebPHeader(16384, 16384)),
       "too large: 16384 x 16384 pixels (limit 100 megapixels)"},
      {"BMP header of 40000 x 10",
       file("wide.bmp",
            [&] {
              std::vector<unsigned char> wide = bmp;
              // Only 0.4 megapixels, so it is the side alone that refuses this one. The JPEG of
              // 65000 x 2000 breaks both limits and is expected to name the megapixels.
              const std::uint32_t fields[2] = {40000, 10};
              for (int f = 0; f < 2; ++f)
                for (int i = 0; i < 4; ++i)
                  wide[18 + 4 * f + i] = static_cast<unsigned char>(fields[f] >> (8 * i));
              return wide;
            }()),
       "too large: 40000 x 10 pixels (limit 32768 a side)"},
      // What a decoder holds is bounded by the pixels: a small picture with much data is not
      // read.
      {"TIFF of 100 x 100 in one strip of 17 MB deflated",
       file("strip.tif", MinimalTiff(100, 100, true, 8, 17 << 20)),
       "unsupported TIFF (strips of 17 MB)"},
      {"WebP of 100 x 100 in 17 MB of data",
       file("padded.webp", Padded(LosslessWebPHeader(100, 100), (17 << 20) - 64)),
       "too large for a WebP: 17 MB of data for 100 x 100 pixels"},
      {"PNG with a damaged header", file("bad.png", badCrc), "damaged PNG (IHDR: CRC error)"},
      {"RLE8 BMP", file("rle.bmp", BmpWith(30, {1, 0, 0, 0})),
       "unsupported BMP compression (RLE8)"},
      {"RLE4 BMP", file("rle.bmp", BmpWith(30, {2, 0, 0, 0}, 4)),
       "unsupported BMP compression (RLE4)"},
      {"JPEG inside a BMP", file("jpeg.bmp", BmpWith(30, {4, 0, 0, 0})),
       "unsupported BMP compression (JPEG)"},
      {"2-bit BMP", file("two.bmp", BmpWith(28, {2, 0})), "unsupported BMP bit depth (2)"},
      {"64-bit BMP", file("deep.bmp", BmpWith(28, {64, 0})), "unsupported BMP bit depth (64)"},
      {"BMP with an OS/2 2 header", file("os2.bmp", BmpWith(14, {64, 0, 0, 0})),
       "unsupported BMP header (64 bytes)"},
      {"BMP of no width", file("narrow.bmp", BmpWith(18, {0, 0, 0, 0})), "damaged: 0 x 400 pixels"},
      {"BMP whose pixels start inside its header", file("inside.bmp", BmpWith(10, {20, 0, 0, 0})),
       "damaged BMP (pixels inside the header)"},
  };
  // A new directory for each case keeps files of the same name, such as cut.png, from meeting.
  for (const BadCase& c : cases) {
    ScratchDirectory dir;
    const std::string path = c.make(dir);
    picture::Picture picture;
    std::string reason;
    EXPECT_FALSE(LoadWithin(path, picture, reason)) << c.name;
    if (c.prefix)
      EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << c.name;
    else
      EXPECT_EQ(reason, c.reason) << c.name;
    // A refusal must also leave no pixels behind, even when it comes in the middle of decoding.
    EXPECT_EQ(picture.pixels, nullptr) << c.name;
  }
}

// The tiny TIFF by hand is a real picture: what refuses the huge one is its size alone.
TEST(PictureFile, HandMadeTiffOfReasonableSizeReads) {
  ScratchDirectory dir;
  picture::Picture picture;
  std::string reason;
  ASSERT_TRUE(
      picture::LoadPicture(dir.Write("small.tif", MinimalTiff(20, 10, true)), picture, reason))
      << reason;
  EXPECT_EQ(picture.width, 20);
  EXPECT_EQ(picture.height, 10);
  // The strip is all zeros and its photometric value makes 0 black, so the last pixel reads as
  // 0x000000.
  EXPECT_EQ(picture::ReadOrientedPixel(picture, 19, 9), 0u);
}

}  // namespace
