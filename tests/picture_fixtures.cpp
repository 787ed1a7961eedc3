/*
 * Draws a test target and encodes it as JPEG, PNG, TIFF, WebP or BMP with the variations a picture
 * reader has to cope with. A pixel is a 32-bit word with red in bits 16 to 23, green in 8 to 15
 * and blue in 0 to 7. StoreForOrientation turns an upright picture into the stored form, to be
 * encoded with the matching orientation tag. Encoders that hand these words straight to a library
 * as B, G, R and a fourth byte rely on a little-endian machine.
 */
#include "tests/picture_fixtures.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Low byte first, as BMP and the little-endian form of TIFF want it: 0x1234 goes out as 34 12.
// Higher bits of v are dropped.
void Put16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Overwrites four bytes that must already be there; used for sizes known only once the rest is
// written.
void Set32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::vector<unsigned char> Rgb(const TestImage& image, int y) {
  std::vector<unsigned char> row;
  for (int x = 0; x < image.width; ++x) {
    const std::uint32_t p = image.at(x, y);
    row.push_back(static_cast<unsigned char>(p >> 16));
    row.push_back(static_cast<unsigned char>(p >> 8));
    row.push_back(static_cast<unsigned char>(p));
  }
  return row;
}

// Does not clip: the whole disc must lie inside the image. Both ends count, so a radius of 9
// covers 19 pixels across.
void Disc(TestImage& image, int cx, int cy, int radius, std::uint32_t colour) {
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) image.at(x, y) = colour;
}

}  // namespace

TestImage MakeTarget() {
  TestImage image;
  image.width = kTargetWidth;
  image.height = kTargetHeight;
  image.pixels.assign(static_cast<std::size_t>(kTargetWidth) * kTargetHeight, kPaper);
  for (int y = 0; y < kTargetHeight; ++y) {
    for (int x = 0; x < kTargetWidth; ++x) {
      // Measured from the middle of the pixel, which makes the rings symmetric about the corner
      // point (300, 200).
      const double d = std::hypot(x + 0.5 - 300, y + 0.5 - 200);
      bool ink = d < 20;
      // Within 1.5 on either side of the radius, so each ring is a line about 3 pixels wide.
      for (double ring : {40.0, 80.0, 120.0, 160.0}) ink = ink || std::fabs(d - ring) < 1.5;
      if (ink) image.at(x, y) = kInk;
    }
  }
  // The ruler: a bar between its ends, and a tick every millimetre above it.
  for (int y = 368; y < 376; ++y)
    for (int x = static_cast<int>(kRulerFromX); x < static_cast<int>(kRulerToX); ++x)
      image.at(x, y) = kInk;
  for (int mm = 0; mm <= 10; ++mm) {
    // 600 pixels to the inch of 25.4 mm is about 23.62 pixels a millimetre, so the tick at 5 mm
    // stands 118 pixels from the start.
    const int x = static_cast<int>(kRulerFromX + mm * 600 / 25.4);
    // The ticks at 0, 5 and 10 mm are 12 pixels high, the others 6. The limit of 599 keeps the
    // last tick inside the picture.
    for (int y = mm % 5 == 0 ? 356 : 362; y < 368; ++y) image.at(std::min(x, 599), y) = kInk;
  }
  // Drawn last, so that the holes lie over the rings.
  for (const TestHole& hole : kHoles) Disc(image, hole.x, hole.y, 9, hole.colour);
  return image;
}

// Takes a pixel (sx, sy) of a stored picture of sw by sh to its place in the upright one. For 5 to
// 8 the upright picture is sh wide and sw high. With sw 4, sh 3 and orientation 6, the stored (0,
// 0) goes to (2, 0), the top right corner.
void OrientedPixelOf(int orientation, int sw, int sh, int sx, int sy, int& x, int& y) {
  switch (orientation) {
    case 2:  // row 0 at the top, column 0 on the right
      x = sw - 1 - sx, y = sy;
      break;
    case 3:  // row 0 at the bottom, column 0 on the right
      x = sw - 1 - sx, y = sh - 1 - sy;
      break;
    case 4:  // row 0 at the bottom, column 0 on the left
      x = sx, y = sh - 1 - sy;
      break;
    case 5:  // row 0 on the left, column 0 at the top
      x = sy, y = sx;
      break;
    case 6:  // row 0 on the right, column 0 at the top
      x = sh - 1 - sy, y = sx;
      break;
    case 7:  // row 0 on the right, column 0 at the bottom
      x = sh - 1 - sy, y = sw - 1 - sx;
      break;
    case 8:  // row 0 on the left, column 0 at the bottom
      x = sy, y = sw - 1 - sx;
      break;
    // 1, and any value outside 2 to 8, leaves the picture as it is.
    default:
      x = sx, y = sy;
  }
}

TestImage StoreForOrientation(const TestImage& upright, int orientation) {
  TestImage stored;
  // Orientations from 5 up swap rows and columns, so the stored size is the upright one turned
  // round.
  const bool transposed = orientation >= 5;
  stored.width = transposed ? upright.height : upright.width;
  stored.height = transposed ? upright.width : upright.height;
  stored.pixels.resize(upright.pixels.size());
  for (int sy = 0; sy < stored.height; ++sy) {
    for (int sx = 0; sx < stored.width; ++sx) {
      int x, y;
      // Goes over the stored pixels and fetches for each the upright pixel a reader will show
      // there. The mapping is one to one, so the stored picture is filled without gaps.
      OrientedPixelOf(orientation, stored.width, stored.height, sx, sy, x, y);
      stored.at(sx, sy) = upright.at(x, y);
    }
  }
  return stored;
}

std::vector<unsigned char> MakeExif(int orientation, double resolution, int unit, bool camera) {
  // The six bytes of the Exif mark, then a little-endian TIFF header. Offsets inside count from
  // the "II", not from the start of this vector.
  std::vector<unsigned char> out = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
  Put32(out, 8);
  const bool withResolution = resolution > 0;
  // Orientation alone, or with the two resolutions and their unit; the camera's make adds one
  // more.
  const int entries = (withResolution ? 4 : 1) + (camera ? 1 : 0);
  // The header, the entry count, 12 bytes an entry and the link to the next directory: 62 with
  // four entries, 74 with five. It must match what is written below, or the resolution entries
  // point at the wrong bytes.
  const std::uint32_t data = 8 + 2 + 12 * entries + 4;  // after the directory
  Put16(out, static_cast<std::uint32_t>(entries));
  const auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
    Put16(out, tag);
    Put16(out, type);
    // Each of these entries holds one value. A short one written as 32 bits, low byte first, lands
    // in the first two bytes of the field, where TIFF wants it.
    Put32(out, 1);
    Put32(out, value);
  };
  // The camera's make, "Cam", held in the entry itself.
  if (camera) {
    // Comes before the others because TIFF wants the entries in rising order of tag.
    Put16(out, 0x010F);
    Put16(out, 2);
    Put32(out, 4);
    for (unsigned char c : {'C', 'a', 'm', '\0'}) out.push_back(c);
  }
  entry(0x0112, 3, static_cast<std::uint32_t>(orientation));
  if (withResolution) {
    // A rational takes eight bytes and does not fit in its entry, so the entry gives an offset:
    // the first value at data, the second right after it.
    entry(0x011A, 5, data);
    entry(0x011B, 5, data + 8);
    entry(0x0128, 3, static_cast<std::uint32_t>(unit));
  }
  // No further directory follows.
  Put32(out, 0);
  if (withResolution) {
    for (int axis = 0; axis < 2; ++axis) {
      // Written as a fraction in thousandths: 72.5 becomes 72500 / 1000.
      Put32(out, static_cast<std::uint32_t>(std::lround(resolution * 1000)));
      Put32(out, 1000);
    }
  }
  return out;
}

std::vector<unsigned char> EncodeJpeg(const TestImage& image, const JpegOptions& options) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The standard handler ends the process on an error, so no failure comes back to the caller.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows; both variables hold the final
  // values only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(image.width);
  cinfo.image_height = static_cast<JDIMENSION>(image.height);
  // Four bytes a pixel serve both CMYK and the pixel words themselves, whose fourth byte is
  // ignored.
  cinfo.input_components = options.grey ? 1 : 4;
  cinfo.in_color_space = options.grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  // Needs the input colour space set first and overwrites the other settings, so quality, header,
  // density and progression come after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  cinfo.write_JFIF_header = options.jfif ? TRUE : FALSE;
  cinfo.density_unit = static_cast<UINT8>(options.densityUnit);
  cinfo.X_density = static_cast<UINT16>(options.density);
  cinfo.Y_density = static_cast<UINT16>(options.density);
  if (options.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg takes extra markers only between the start of compression and the first row.
  if (!options.exif.empty())
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.exif.data(),
                      static_cast<unsigned>(options.exif.size()));
  std::vector<unsigned char> grey(static_cast<std::size_t>(image.width));
  std::vector<unsigned char> cmyk(4 * static_cast<std::size_t>(image.width));
  // jpeg_write_scanlines advances next_scanline, which drives the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    JSAMPROW row;
    if (options.grey) {
      for (int x = 0; x < image.width; ++x)
        grey[static_cast<std::size_t>(x)] = static_cast<unsigned char>(image.at(x, y) >> 8);
      row = grey.data();
    } else if (options.cmyk) {
      for (int x = 0; x < image.width; ++x) {
        const std::uint32_t p = image.at(x, y);
        unsigned char* q = cmyk.data() + 4 * static_cast<std::size_t>(x);
        // The inks are stored inverted, 255 meaning no ink, so red serves as cyan, green as
        // magenta and blue as yellow, with no black. White gives 255 four times.
        q[0] = static_cast<unsigned char>(p >> 16);
        q[1] = static_cast<unsigned char>(p >> 8);
        q[2] = static_cast<unsigned char>(p);
        q[3] = 255;
      }
      row = cmyk.data();
    } else {
      // The row is handed over in place without a copy; the cast is needed because JSAMPROW is not
      // const, though compression only reads it.
      row = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(
          image.pixels.data() + static_cast<std::size_t>(y) * image.width));
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<unsigned char> out(buffer, buffer + size);
  // The buffer came from malloc inside libjpeg and is not freed by jpeg_destroy_compress.
  free(buffer);
  return out;
}

namespace {

// libpng hands back the pointer given to png_set_write_fn, here the output vector.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// There is nothing to flush, but a null pointer would make libpng use its own function, which
// takes the pointer for a FILE.
void FlushPng(png_structp) {}

// libpng leaves by longjmp on an error: only plain data in this frame.
bool WritePng(std::vector<unsigned char>* out, const TestImage& image, png_bytep* rows,
              unsigned pixelsPerMetre, bool interlaced, bool alpha) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Returns 0 when set and again with another value after an error in any libpng call below; the
  // structures are then freed and the caller learns by the result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPng, FlushPng);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Zero leaves the resolution chunk out altogether.
  if (pixelsPerMetre != 0)
    png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // Gets all the rows at once, so libpng can make the seven interlace passes by itself.
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<unsigned char> EncodePng(const TestImage& image, unsigned pixelsPerMetre,
                                     bool interlaced, bool alpha) {
  std::vector<std::vector<unsigned char>> rows;
  for (int y = 0; y < image.height; ++y) {
    std::vector<unsigned char> rgb = Rgb(image, y);
    if (alpha) {
      // Rows 0..9 clear, 10..19 half covered, the rest opaque.
      std::vector<unsigned char> rgba;
      const unsigned char a = y < 10 ? 0 : y < 20 ? 128 : 255;
      for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgba.insert(rgba.end(), rgb.begin() + static_cast<std::ptrdiff_t>(i),
                    rgb.begin() + static_cast<std::ptrdiff_t>(i) + 3);
        rgba.push_back(a);
      }
      rgb = rgba;
    }
    rows.push_back(rgb);
  }
  std::vector<png_bytep> pointers;
  // These point into rows, which must not change until WritePng has returned.
  for (auto& row : rows) pointers.push_back(row.data());
  std::vector<unsigned char> out;
  if (!WritePng(&out, image, pointers.data(), pixelsPerMetre, interlaced, alpha))
    throw std::runtime_error("PNG encoding failed");
  return out;
}

std::vector<unsigned char> EncodeTiff(const TestImage& image, const TiffOptions& options) {
  // The picture goes through a temporary file: mkstemp reserves a name of its own, and libtiff
  // then opens that name afresh.
  char name[] = "/tmp/grupmark-tiff-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  TIFF* tiff = TIFFOpen(name, "w");
  if (tiff == nullptr) throw std::runtime_error("TIFFOpen");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
  const int photometric = options.photometric;
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  // Grey and palette pictures have one sample a pixel; alpha is added only to RGB.
  const int samples = rgb ? (options.alpha ? 4 : 3) : 1;
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, options.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.compression);
  if (options.alpha) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  std::vector<std::uint32_t> palette;
  // The file holds YCbCr, but with this colour mode libtiff takes RGB rows and converts them
  // itself. The mode and quality tags belong to the JPEG codec, so the compression has to be set
  // before them.
  if (options.compression == COMPRESSION_JPEG) {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
  } else {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
  }
  if (photometric == PHOTOMETRIC_PALETTE) {
    // Colours get their index in order of first appearance. The index is stored in a byte and the
    // maps have 256 places, so the picture must not have more colours than that.
    for (std::uint32_t p : image.pixels)
      if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
    std::vector<uint16_t> maps[3];
    for (int c = 0; c < 3; ++c) {
      maps[c].assign(256, 0);
      // The map holds 16-bit values: 255 * 257 is 65535, so full stays full. The shift is 16, 8
      // and 0 for red, green and blue.
      for (std::size_t i = 0; i < palette.size(); ++i)
        maps[c][i] = static_cast<uint16_t>((palette[i] >> (16 - 8 * c) & 255) * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, maps[0].data(), maps[1].data(), maps[2].data());
  }
  // Gives one row as 8-bit samples; 16-bit pictures widen them later.
  const auto row = [&](int y) {
    std::vector<unsigned char> bytes;
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.at(x, y);
      const auto green = static_cast<unsigned char>(p >> 8);
      if (rgb) {
        bytes.push_back(static_cast<unsigned char>(p >> 16));
        bytes.push_back(green);
        bytes.push_back(static_cast<unsigned char>(p));
        // Only the top row is clear; the rest is opaque.
        if (options.alpha) bytes.push_back(y == 0 ? 0 : 255);
      } else if (photometric == PHOTOMETRIC_PALETTE) {
        bytes.push_back(static_cast<unsigned char>(std::find(palette.begin(), palette.end(), p) -
                                                   palette.begin()));
      } else {
        // In this form 0 is white, so the value is turned round.
        bytes.push_back(photometric == PHOTOMETRIC_MINISWHITE ? 255 - green : green);
      }
    }
    return bytes;
  };
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, options.orientation);
  if (options.resolution > 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(options.resolution));
    // The vertical resolution follows the horizontal one unless it is given separately.
    TIFFSetField(
        tiff, TIFFTAG_YRESOLUTION,
        static_cast<float>(options.resolutionY > 0 ? options.resolutionY : options.resolution));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, options.unit);
  }
  if (options.tiled) {
    const int tile = 32;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
    // Three bytes a pixel: tiles are written as 8-bit RGB without alpha, and the options must
    // agree with that.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(tile) * tile * 3);
    for (int ty = 0; ty < image.height; ty += tile) {
      for (int tx = 0; tx < image.width; tx += tile) {
        // Tiles have their full size even at the edges, so what lies beyond the picture is zero. A
        // row of 600 pixels takes 19 tiles, the last with 24 columns of picture.
        std::fill(buffer.begin(), buffer.end(), 0);
        for (int y = 0; y < tile && ty + y < image.height; ++y) {
          for (int x = 0; x < tile && tx + x < image.width; ++x) {
            const std::uint32_t p = image.at(tx + x, ty + y);
            unsigned char* q = buffer.data() + (static_cast<std::size_t>(y) * tile + x) * 3;
            q[0] = static_cast<unsigned char>(p >> 16);
            q[1] = static_cast<unsigned char>(p >> 8);
            q[2] = static_cast<unsigned char>(p);
          }
        }
        TIFFWriteTile(tiff, buffer.data(), static_cast<uint32_t>(tx), static_cast<uint32_t>(ty), 0,
                      0);
      }
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, options.rowsPerStrip);
    for (int y = 0; y < image.height; ++y) {
      std::vector<unsigned char> bytes = row(y);
      if (options.bits == 16) {
        std::vector<uint16_t> wide(bytes.begin(), bytes.end());
        // Spreads 8 bits over 16: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF.
        for (uint16_t& v : wide) v = static_cast<uint16_t>(v * 257);
        TIFFWriteScanline(tiff, wide.data(), static_cast<uint32_t>(y), 0);
      } else {
        TIFFWriteScanline(tiff, bytes.data(), static_cast<uint32_t>(y), 0);
      }
    }
  }
  // Closing writes the directory, so the file is complete only after this and can then be read
  // back.
  TIFFClose(tiff);
  std::vector<unsigned char> bytes = ReadBytes(name);
  unlink(name);
  return bytes;
}

std::vector<unsigned char> EncodeWebP(const TestImage& image, bool lossless,
                                      const std::vector<unsigned char>& exif, bool alpha) {
  std::vector<std::uint32_t> opaque(image.pixels);
  for (std::size_t i = 0; i < opaque.size(); ++i) {
    const std::size_t y = i / static_cast<std::size_t>(image.width);
    // With alpha, rows 0 to 9 are clear, 10 to 19 half covered and the rest opaque. The value is
    // put in by OR, so the top byte of the pixels must be zero.
    const std::uint32_t a = !alpha || y >= 20 ? 255 : y < 10 ? 0 : 128;
    opaque[i] |= a << 24;
  }
  const auto* bgra = reinterpret_cast<const std::uint8_t*>(opaque.data());
  std::uint8_t* encoded = nullptr;
  const std::size_t size =
      lossless ? WebPEncodeLosslessBGRA(bgra, image.width, image.height, 4 * image.width, &encoded)
               : WebPEncodeBGRA(bgra, image.width, image.height, 4 * image.width, 95, &encoded);
  // The encoders report a failure as a size of 0.
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  std::vector<unsigned char> out(encoded, encoded + size);
  WebPFree(encoded);
  if (exif.empty()) return out;
  // The EXIF chunk holds the TIFF header itself, without the "Exif\0\0" of JPEG's segment.
  WebPData whole{out.data(), out.size()};
  // The 1 makes the mux keep its own copy, so out can be overwritten below while the mux still
  // exists.
  WebPMux* mux = WebPMuxCreate(&whole, 1);
  // Skips the six bytes MakeExif puts first; exif must be longer than that.
  WebPData chunk{exif.data() + 6, exif.size() - 6};
  WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
  WebPData assembled;
  WebPDataInit(&assembled);
  if (WebPMuxAssemble(mux, &assembled) != WEBP_MUX_OK) throw std::runtime_error("WebP mux");
  out.assign(assembled.bytes, assembled.bytes + assembled.size);
  // The assembled bytes belong to libwebp and are released only after being copied to out.
  WebPDataClear(&assembled);
  WebPMuxDelete(mux);
  return out;
}

std::vector<unsigned char> EncodeBmp(const TestImage& image, const BmpOptions& options) {
  const int bits = options.bits;
  // The 12-byte header has 16-bit sizes, no compression or resolution fields, and palette entries
  // of three bytes instead of four.
  const bool core = options.infoSize == 12;
  const bool bitfields = options.masks[0] != 0 || options.masks[1] != 0 || options.masks[2] != 0;
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    for (std::uint32_t p : image.pixels)
      if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
    // An index must fit in a pixel: 2 colours at 1 bit, 16 at 4, 256 at 8.
    if (palette.size() > (1u << bits)) throw std::runtime_error("too many colours for the BMP");
  }
  std::vector<unsigned char> out = {'B', 'M'};
  Put32(out, 0);  // file size, set below
  Put32(out, 0);
  Put32(out, 0);  // pixel offset, set below
  Put32(out, static_cast<std::uint32_t>(options.infoSize));
  if (core) {
    Put16(out, static_cast<std::uint32_t>(image.width));
    Put16(out, static_cast<std::uint32_t>(image.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
  } else {
    Put32(out, static_cast<std::uint32_t>(image.width));
    // A negative height says that the rows run from the top down.
    Put32(out, static_cast<std::uint32_t>(options.topDown ? -image.height : image.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, bitfields ? 3 : 0);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(options.pixelsPerMetre));
    Put32(out, static_cast<std::uint32_t>(options.pixelsPerMetre));
    Put32(out, static_cast<std::uint32_t>(palette.size()));
    Put32(out, 0);
    const std::size_t headerEnd = 14 + static_cast<std::size_t>(options.infoSize);
    // After a 40-byte header the masks are an extra block; in a longer one they are part of the
    // header, which is then filled with zeros to its full size.
    if (bitfields || options.infoSize > 40)
      for (std::uint32_t mask : options.masks) Put32(out, mask);
    if (options.infoSize > 40) out.resize(headerEnd, 0);
  }
  for (std::uint32_t p : palette) {
    out.push_back(static_cast<unsigned char>(p));
    out.push_back(static_cast<unsigned char>(p >> 8));
    out.push_back(static_cast<unsigned char>(p >> 16));
    if (!core) out.push_back(0);
  }
  // All that precedes the pixels is now written, so the present size is their offset; its field
  // lies at byte 10.
  Set32(out, 10, static_cast<std::uint32_t>(out.size()));
  const auto pack = [&](std::uint32_t p) {
    std::uint32_t raw = 0;
    const std::uint32_t value[3] = {p >> 16 & 255, p >> 8 & 255, p & 255};
    for (int c = 0; c < 3; ++c) {
      const std::uint32_t mask = options.masks[c];
      // An absent channel adds nothing, and __builtin_ctz is undefined for 0.
      if (mask == 0) continue;
      const int shift = __builtin_ctz(mask);
      const int width = 32 - __builtin_clz(mask >> shift);
      // Fits an 8-bit value to the width of its mask. With the mask 0xF800, shift is 11 and width
      // 5, so 200 becomes 25 and lands as 0xC800. A mask of 10 bits moves the value up by 2
      // instead.
      raw |= (width >= 8 ? value[c] << (width - 8) : value[c] >> (8 - width)) << shift;
    }
    return raw;
  };
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 15 bytes and take 16.
  const std::size_t stride = (static_cast<std::size_t>(image.width) * bits + 31) / 32 * 4;
  for (int i = 0; i < image.height; ++i) {
    // Row i of the file is the bottom row first unless the picture is top-down.
    const int y = options.topDown ? i : image.height - 1 - i;
    std::vector<unsigned char> row(stride, 0);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.at(x, y);
      if (bits <= 8) {
        const auto index =
            static_cast<unsigned>(std::find(palette.begin(), palette.end(), p) - palette.begin());
        const int perByte = 8 / bits;
        // The leftmost pixel takes the highest bits: at 4 bits, x = 0 is shifted by 4 and x = 1 by
        // 0.
        row[static_cast<std::size_t>(x / perByte)] |=
            static_cast<unsigned char>(index << (8 - bits * (x % perByte + 1)));
      } else if (bits == 16) {
        // Without masks 16 bits mean five for each colour, so the top five bits of each channel
        // are kept, red highest.
        const std::uint32_t raw =
            bitfields ? pack(p) : (p >> 19 & 31) << 10 | (p >> 11 & 31) << 5 | (p >> 3 & 31);
        row[2 * static_cast<std::size_t>(x)] = static_cast<unsigned char>(raw);
        row[2 * static_cast<std::size_t>(x) + 1] = static_cast<unsigned char>(raw >> 8);
      } else if (bits == 24) {
        for (int c = 0; c < 3; ++c)
          row[3 * static_cast<std::size_t>(x) + c] = static_cast<unsigned char>(p >> (8 * c));
      } else {
        const std::uint32_t raw = bitfields ? pack(p) : p;
        for (int c = 0; c < 4; ++c)
          row[4 * static_cast<std::size_t>(x) + c] = static_cast<unsigned char>(raw >> (8 * c));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  // The file size, at byte 2, is known only now that the rows are in.
  Set32(out, 2, static_cast<std::uint32_t>(out.size()));
  return out;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
