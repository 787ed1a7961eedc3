/*
 * Builds the screen shown over a picture as 32-bit colours at a chosen scale and writes it as an
 * RGB PNG. The picture is rendered into one buffer, combined with the emulated screen and its text
 * flags into a second, and the loupe, if on, is drawn last. PictureScreenShown tells whether such
 * a screen is up; the composing and saving functions do not check it themselves.
 */
#include "platform/host/picture_screen.h"

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

#include "picture/shown_picture.h"
#include "platform/host/screenshot.h"
#include "platform/machine/graphics_text.h"
#include "platform/machine/video.h"

namespace {

// Rounded up, so that a cut-off last row still has flags: 480 lines in cells of 14 would need 35
// rows, not 34.
constexpr int kCellRows = (kScreenHeight + kTextCellHeight - 1) / kTextCellHeight;
std::uint8_t gTextFlags[kCellRows][kScreenWidth / 8];

// libpng reports errors by longjmp; nothing with a destructor lives in this frame.
bool WriteRgbPng(FILE* file, const std::uint32_t* pixels, int width, int height, png_bytep row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // Errors in the libpng calls below come back here, so both structures are freed on that path
  // too.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* in =
        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      // The pixel 0x00123456 is stored as the bytes 0x12, 0x34, 0x56.
      row[3 * x] = static_cast<png_byte>(in[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(in[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(in[x]);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool PictureScreenShown() {
  return ShownPicture.shown && GraphicsFramebufferReady() && Video.width == kScreenWidth &&
         Video.height == kScreenHeight;
}

ScreenLayer CurrentScreenLayer() {
  const int cellHeight = Video.mode->cellHeight;
  // Rows from kTextRows on have no text cells to read and get 0.
  for (int row = 0; row < kCellRows; ++row)
    for (int column = 0; column < kScreenWidth / 8; ++column)
      gTextFlags[row][column] = row < kTextRows ? GraphicsTextCells[row][column] : 0;
  // The layer points into Video.pixels and gTextFlags, so it must be used before either changes;
  // the next call refills the flags.
  return ScreenLayer{Video.pixels.data(), &gTextFlags[0][0], cellHeight};
}

std::vector<std::uint32_t> ComposePictureScreen(int scale) {
  const int width = kScreenWidth * scale, height = kScreenHeight * scale;
  std::vector<std::uint32_t> view(static_cast<std::size_t>(width) * height);
  std::vector<std::uint32_t> out(view.size());
  // In bytes, four to a pixel: a width of 1280 gives 5120.
  const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(width) * 4;
  const PixelBuffer viewBuffer{view.data(), width, height, pitch};
  const PixelBuffer outBuffer{out.data(), width, height, pitch};
  const WindowRect whole{0, 0, width, height};
  RenderView(ShownPicture.picture, ShownPicture.view, scale, viewBuffer, whole);
  ComposeScreen(viewBuffer, CurrentScreenLayer(), scale, outBuffer, whole);
  if (ShownPicture.loupe)
    RenderLoupe(ShownPicture.picture, ShownPicture.view, scale, ShownPicture.intersectionX,
                ShownPicture.intersectionY, outBuffer);
  return out;
}

bool SavePictureScreenPng(const std::string& path, int scale) {
  const std::vector<std::uint32_t> pixels = ComposePictureScreen(scale);
  // Allocated here because a longjmp out of libpng would skip its destructor inside WriteRgbPng.
  std::vector<png_byte> row(static_cast<std::size_t>(kScreenWidth) * scale * 3);
  return WriteFileReplacing(path, [&](FILE* file) {
    return WriteRgbPng(file, pixels.data(), kScreenWidth * scale, kScreenHeight * scale,
                       row.data());
  });
}
