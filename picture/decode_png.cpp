// PNG through libpng, transformed to B, G, R, X (or alpha) bytes straight into the picture's
// buffer. libpng leaves errors by longjmp: the functions holding setjmp and the callbacks keep
// only plain data; whatever has a destructor lives in DecodePng.
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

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

void CompositeRow(std::uint32_t* row, png_uint_32 width) {
  for (png_uint_32 x = 0; x < width; ++x) {
    const std::uint32_t p = row[x];
    row[x] = OverWhite(p >> 16 & 255, p >> 8 & 255, p & 255, p >> 24);
  }
}

bool ReadPngPixels(png_structp png, png_infop info, const PngHeader* header, std::uint32_t* pixels,
                   PngState* state) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (header->colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (header->colorType == PNG_COLOR_TYPE_GRAY && header->bitDepth < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  if (hasTransparency) png_set_tRNS_to_alpha(png);
  if (header->bitDepth == 16) png_set_scale_16(png);
  if ((header->colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  const bool alpha = hasTransparency || (header->colorType & PNG_COLOR_MASK_ALPHA) != 0;
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 width = header->width, height = header->height;
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(width) * 4) {
    std::snprintf(state->reason, sizeof state->reason, "unsupported PNG");
    return false;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
      png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
      // Interlaced rows are complete only after the last pass.
      if (alpha && pass == passes - 1) CompositeRow(row, width);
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
  if (ok) {
    ok = ReadPngPixels(png, info, &header, picture.pixels.get(), &state);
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
