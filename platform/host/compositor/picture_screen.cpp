/*
 * Builds the picture with the emulated screen over it in memory, for callers that need the
 * finished pixels and not a window. CurrentScreenLayer pairs the emulated framebuffer with a flag
 * for each text cell, kept in one static table. ComposePictureScreen renders the picture, lays
 * that layer over it, then adds the circle and the loupe. The PNG writer takes those pixels at
 * once and keeps them for later. PictureScreenShown must be true before any of this, because the
 * picture and the video mode are used without a test.
 */
#include "platform/host/compositor/picture_screen.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "common/file_replacement.h"
#include "picture/picture_display.h"
#include "platform/host/screenshot.h"
#include "platform/machine/graphics_text.h"
#include "platform/machine/video.h"

namespace {

// Rounded up, so that a last row of cells cut off by the screen's bottom edge still has flags.
constexpr int kCellRows = (picture::kScreenHeight + kTextCellHeight - 1) / kTextCellHeight;
std::uint8_t gTextFlags[kCellRows][picture::kScreenWidth / 8];

// The cells of a text row shown on a dimmed ground (see CurrentScreenLayer).
void ShadedTextRow(const std::uint8_t* written, std::uint8_t* shaded, int columns) {
  // With 0 for unwritten and _ for blank, the row 0 _ A _ B _ 0 gives 0 0 1 1 1 0 0: the inner
  // blank is shaded, the outer ones are not.
  for (int c = 0; c < columns;) {
    if (written[c] == 0) {
      shaded[c++] = 0;
      continue;
    }
    int end = c;  // the run of written cells is [c, end)
    while (end < columns && written[end] != 0) ++end;
    // In a run of blanks alone, first climbs to end and last stays there, so the range is empty
    // and no cell is shaded.
    int first = c, last = end;  // its cells from the first to the last that is not blank
    while (first < end && written[first] == kBlankTextCell) ++first;
    while (last > first && written[last - 1] == kBlankTextCell) --last;
    for (int k = c; k < end; ++k) shaded[k] = k >= first && k < last ? 1 : 0;
    c = end;
  }
}

}  // namespace

bool PictureScreenShown() {
  return picture::Display.picture != nullptr && GraphicsFramebufferReady() &&
         Video.width == picture::kScreenWidth && Video.height == picture::kScreenHeight;
}

picture::ScreenLayer CurrentScreenLayer() {
  const int cellHeight = Video.mode->cellHeight;
  // The flags are handed on as one flat array, so a table row must be exactly one text row long.
  static_assert(picture::kScreenWidth / 8 == kTextColumns);
  for (int row = 0; row < kCellRows; ++row) {
    if (row < kTextRows)
      ShadedTextRow(GraphicsTextCells[row], gTextFlags[row], kTextColumns);
    else
      for (std::uint8_t& flag : gTextFlags[row]) flag = 0;
  }
  // The layer borrows both the framebuffer and the flag table; it copies neither.
  return picture::ScreenLayer{Video.pixels.data(), &gTextFlags[0][0], cellHeight};
}

std::vector<std::uint32_t> ComposePictureScreen(int scale) {
  const int width = picture::kScreenWidth * scale, height = picture::kScreenHeight * scale;
  std::vector<std::uint32_t> view(static_cast<std::size_t>(width) * height);
  std::vector<std::uint32_t> out(view.size());
  const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(width) * 4;
  const picture::PixelBuffer viewBuffer{view.data(), width, height, pitch};
  const picture::PixelBuffer outBuffer{out.data(), width, height, pitch};
  const picture::WindowRect whole{0, 0, width, height};
  // Serves when the display has no levels of its own, and lasts for this call only.
  picture::PictureLevels own;
  picture::PictureLevels& levels =
      picture::Display.levels != nullptr ? *picture::Display.levels : own;
  picture::RenderView(*picture::Display.picture, levels, picture::Display.view, scale, viewBuffer,
                      whole);
  const picture::ScreenLayer layer = CurrentScreenLayer();
  // The view and the result need separate buffers: this reads the first and writes the second. The
  // circle inverts pixels composed here, so it has to follow.
  picture::ComposeScreen(viewBuffer, layer, scale, outBuffer, whole);
  // The calibre's circle, then the loupe, as the window draws them.
  for (const auto& [x, y] : picture::CalibreCirclePixels(
           scale, picture::Display.intersectionX, picture::Display.intersectionY,
           picture::Display.calibreRadius, width, height)) {
    std::uint32_t& pixel = out[static_cast<std::size_t>(y) * width + x];
    pixel = picture::InvertPushed(pixel);
  }
  if (picture::Display.loupe) {
    picture::LoupeImage fresh;
    const int cx = picture::Display.intersectionX, cy = picture::Display.intersectionY;
    picture::RenderLoupe(*picture::Display.picture, levels, picture::Display.view, scale, cx, cy,
                         picture::Display.loupeMagnification,
                         picture::PlaceLoupe(scale, cx, cy, &layer), fresh, outBuffer);
  }
  return out;
}

std::function<bool(FILE*)> PictureScreenPngWriter(int scale) {
  const std::vector<std::uint32_t> pixels = ComposePictureScreen(scale);
  const int width = picture::kScreenWidth * scale, height = picture::kScreenHeight * scale;
  auto rgb = std::make_shared<std::vector<std::uint8_t>>(pixels.size() * 3);
  // Each 0x00RRGGBB word becomes three bytes in the order red, green, blue: 0x00123456 gives 12 34
  // 56 in hexadecimal.
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    (*rgb)[3 * i] = static_cast<std::uint8_t>(pixels[i] >> 16);
    (*rgb)[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    (*rgb)[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
  }
  // The shared pointer keeps the bytes alive as long as any copy of the function exists, and
  // copying it does not copy the image.
  return [rgb, width, height](FILE* file) {
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      rows[static_cast<std::size_t>(y)] = rgb->data() + static_cast<std::size_t>(y) * width * 3;
    return WritePngRows(file, width, height, nullptr, 0, rows.data());
  };
}
