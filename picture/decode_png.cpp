// PNG through libpng, transformed to B, G, R bytes straight into the picture's buffer; with
// transparency through a row of B, G, R, A, composited over white. libpng leaves errors by longjmp:
// the functions holding setjmp and the callbacks keep only plain data; whatever has a destructor
// lives in DecodePng.
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "picture/decoders.h"

namespace picture {

namespace {

struct PngState {
  char reason[200];
  FILE* file;
};

[[noreturn]] void PngFailed(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  if (std::feof(state->file))
    std::snprintf(state->reason, sizeof state->reason, "truncated");
  else
    std::snprintf(state->reason, sizeof state->reason, "damaged PNG (%s)", message);
  png_longjmp(png, 1);
}

void PngWarned(png_structp, png_const_charp) {}

struct PngHeader {
  png_uint_32 width, height;
  int bitDepth, colorType;
};

// Chunks of no use here, some of them large or compressed.
constexpr png_byte kIgnoredChunks[] = {'i', 'C', 'C', 'P', 0, 'i', 'T', 'X', 't', 0,
                                       't', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0,
                                       's', 'P', 'L', 'T', 0, 'e', 'X', 'I', 'f', 0};

bool ReadPngHeader(png_structp png, png_infop info, FILE* file, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  // The size is checked by AllocatePixels, which names it; libpng's own limit would not.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                              static_cast<int>(sizeof kIgnoredChunks / 5));
  png_read_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->bitDepth = png_get_bit_depth(png, info);
  header->colorType = png_get_color_type(png, info);
  return true;
}

// What a picture with transparency is read through: a row of B, G, R, A bytes, and for an
// interlaced one the alpha of every pixel until the last pass (1 byte a pixel, not 4).
struct AlphaRows {
  std::uint8_t* row = nullptr;
  std::uint8_t* alpha = nullptr;
};

bool NeedsAlpha(png_structp png, png_infop info, const PngHeader& header) {
  return png_get_valid(png, info, PNG_INFO_tRNS) != 0 ||
         (header.colorType & PNG_COLOR_MASK_ALPHA) != 0;
}

bool ReadPngPixels(png_structp png, png_infop info, const PngHeader* header, std::uint8_t* pixels,
                   const AlphaRows* through, PngState* state) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (header->colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (header->colorType == PNG_COLOR_TYPE_GRAY && header->bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (hasTransparency) png_set_tRNS_to_alpha(png);
  if (header->bitDepth == 16) png_set_scale_16(png);
  if ((header->colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const bool alpha = through->row != nullptr;
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = header->width, height = header->height;
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * (alpha ? 4 : kPixelBytes)) {
    std::snprintf(state->reason, sizeof state->reason, "unsupported PNG");
    return false;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * kPixelBytes;
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      std::uint8_t* row = pixels + static_cast<std::size_t>(y) * rowBytes;
      if (!alpha) {
        png_read_row(png, row, nullptr);
        continue;
      }
      // An interlaced pass adds to the row as the passes before left it.
      std::uint8_t* wide = through->row;
      std::uint8_t* opacity =
          through->alpha + (passes > 1 ? static_cast<std::size_t>(y) * width : 0);
      if (pass > 0) {
        for (png_uint_32 x = 0; x < width; ++x) {
          std::memcpy(wide + 4 * x, row + kPixelBytes * x, kPixelBytes);
          wide[4 * x + 3] = opacity[x];
        }
      }
      png_read_row(png, wide, nullptr);
      const bool last = pass == passes - 1;
      for (png_uint_32 x = 0; x < width; ++x) {
        const std::uint8_t* p = wide + 4 * x;
        if (last) {
          WritePixel(row + kPixelBytes * x, OverWhite(p[2], p[1], p[0], p[3]));
        } else {
          std::memcpy(row + kPixelBytes * x, p, kPixelBytes);
          opacity[x] = p[3];
        }
      }
    }
  }
  // Not png_read_end: every pixel is in, and what follows the image is of no use.
  return true;
}

}  // namespace

bool DecodePng(const PictureSource& source, Picture& picture, std::string& reason) {
  // The size, before libpng reads on: a file may be nothing but a header claiming a huge one.
  unsigned char head[24];
  if (ReadAt(source, 0, head, sizeof head) && std::memcmp(head + 12, "IHDR", 4) == 0) {
    const auto big32 = [](const unsigned char* p) {
      return static_cast<std::int64_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    };
    if (!CheckPictureSize(big32(head + 16), big32(head + 20), reason)) return false;
  }
  const int fd = dup(source.fd);
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    reason = "cannot be read";
    return false;
  }
  std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
  PngState state{};
  state.file = file;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngFailed, PngWarned);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  if (!ok) reason = "not enough memory";
  PngHeader header{};
  if (ok) {
    ok = ReadPngHeader(png, info, file, &header);
    if (!ok) reason = state.reason;
  }
  if (ok) ok = AllocatePixels(picture, header.width, header.height, reason);
  std::vector<std::uint8_t> wideRow, opacity;
  AlphaRows through;
  if (ok && NeedsAlpha(png, info, header)) {
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    try {
      wideRow.resize(static_cast<std::size_t>(header.width) * 4);
      opacity.resize(static_cast<std::size_t>(header.width) *
                     (interlaced ? static_cast<std::size_t>(header.height) : 1));
      through = {wideRow.data(), opacity.data()};
    } catch (const std::bad_alloc&) {
      ok = false;
      reason = "not enough memory";
    }
  }
  if (ok) {
    ok = ReadPngPixels(png, info, &header, picture.pixels.get(), &through, &state);
    if (!ok) reason = state.reason;
  }
  if (ok) {
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
      picture.dpiX = DotsPerInchFromMetres(x);
      picture.dpiY = DotsPerInchFromMetres(y);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace picture
