/*
 * Saves the emulated screen as a 16-colour palette PNG and reads palette PNGs back as indices.
 * CaptureScreen copies pixels and palette, ScreenPngWriter wraps that copy in a function, and the
 * file helpers take that function, so the image shows the moment of capture, however late it is
 * written. For Print Screen over a picture, the writer comes from PictureScreenPngWriter instead.
 * Vectors used during libpng calls belong to the callers of the functions that set the jump point,
 * since a longjmp runs no destructors.
 */
#include "platform/host/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "common/file_replacement.h"
#include "platform/host/compositor/picture_screen.h"
#include "platform/host/host_private.h"
#include "platform/machine/text_render.h"
#include "platform/machine/video.h"

namespace {

// One byte a pixel, row by row with no padding, so row y starts at y * width.
struct PngImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> indices;
  std::uint32_t palette[16] = {};
};

PngImage CaptureScreen() {
  PngImage image;
  // Without a ready framebuffer the text screen is rendered instead, with the colours of kPalette
  // in place of PixelColor.
  if (GraphicsFramebufferReady()) {
    image.width = Video.width;
    image.height = Video.height;
    image.indices.assign(Video.pixels.begin(), Video.pixels.begin() + Video.width * Video.height);
    // Values beyond the palette would not read back; they show as their low four bits.
    for (std::uint8_t& value : image.indices) value &= 15;
    for (int v = 0; v < 16; ++v) image.palette[v] = PixelColor(static_cast<std::uint8_t>(v));
  } else {
    image.width = kTextPixelWidth;
    image.height = kTextPixelHeight;
    image.indices.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
    RenderTextScreen(image.indices.data());
    for (int v = 0; v < 16; ++v) image.palette[v] = kPalette[v];
  }
  return image;
}

bool ReadPng(FILE* file, png_structp png, png_infop info, int& width, int& height,
             std::vector<png_bytep>& rows, std::vector<std::uint8_t>& indices) {
  // A libpng error below returns here and gives false; the caller owns the structures and vectors
  // and frees them.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) return false;
  png_set_packing(png);  // low bit depths as one byte a pixel
  // Applies the packing to info; before this, png_get_rowbytes would give 320 for 640 pixels of 4
  // bits.
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  // The index layout needs exactly one byte a pixel, and the limits keep the buffer at 16384 *
  // 16384 = 268435456 bytes at most.
  if (w == 0 || h == 0 || w > 16384 || h > 16384 || png_get_rowbytes(png, info) != w) return false;
  indices.resize(static_cast<std::size_t>(w) * h);
  rows.resize(h);
  // Pointers into indices, taken after its resize, which may move the data.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = indices.data() + static_cast<std::size_t>(y) * w;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace

// libpng reports errors by longjmp; nothing with a destructor lives in this frame.
bool WritePngRows(FILE* file, int width, int height, const std::uint32_t* palette, int paletteSize,
                  std::uint8_t** rows) {
  // Stays unused for RGB output; entries past 256 are left out, as a PNG palette holds no more.
  png_color colours[256] = {};
  for (int v = 0; palette != nullptr && v < paletteSize && v < 256; ++v)
    colours[v] = {static_cast<png_byte>(palette[v] >> 16), static_cast<png_byte>(palette[v] >> 8),
                  static_cast<png_byte>(palette[v])};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette must be set before png_write_info, which writes the chunks that precede the image.
  if (palette != nullptr) png_set_PLTE(png, info, colours, std::min(paletteSize, 256));
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::function<bool(FILE*)> ScreenPngWriter() {
  // Captured now, not when the file is opened; copies of the returned function share this one
  // image.
  auto image = std::make_shared<PngImage>(CaptureScreen());
  return [image](FILE* file) {
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(image->height));
    for (int y = 0; y < image->height; ++y)
      rows[static_cast<std::size_t>(y)] =
          image->indices.data() + static_cast<std::size_t>(y) * image->width;
    return WritePngRows(file, image->width, image->height, image->palette, 16, rows.data());
  };
}

bool SaveScreenPng(const std::string& path) {
  return common::WriteFileReplacing(path, ScreenPngWriter());
}

void SaveNextScreenshot() {
  // Over a picture, what the user sees is the window's own resolution and colours.
  const std::function<bool(FILE*)> write =
      PictureScreenShown() ? PictureScreenPngWriter(ShownScale()) : ScreenPngWriter();
  std::string name;
  // A new link under the next free number: never over another file, and never seen half done.
  if (!common::WriteNumberedFile(
          [](int number) {
            char text[32];
            // Number 7 gives grupmark-0007.png.
            std::snprintf(text, sizeof text, "grupmark-%04d.png", number);
            return std::string(text);
          },
          1, 9999, write, name)) {
    std::fprintf(stderr, "grupmark: the screen is not saved (%s).\n", std::strerror(errno));
    std::fflush(stderr);
  }
}

bool LoadPngIndices(const std::string& path, int& width, int& height,
                    std::vector<std::uint8_t>& indices) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // These live outside ReadPng so that a longjmp skips no destructor, and the caller's arguments
  // change only after a complete read.
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> read;
  int w = 0, h = 0;
  const bool ok = info != nullptr && ReadPng(file, png, info, w, h, rows, read);
  // Runs after a failure too; libpng accepts null structures here.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!ok) return false;
  width = w;
  height = h;
  indices = std::move(read);
  return true;
}
