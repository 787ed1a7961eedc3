/*
 * Draws and scrolls 8-pixel-wide text cells directly in the framebuffer, one byte per pixel, and
 * keeps GraphicsTextCells in step with what is on the screen. DrawGlyphCell writes a glyph row as
 * one 64-bit value, built from a table of pixel masks. ScrollGraphicsText moves pixel rows and
 * cell marks together. Both do nothing unless GraphicsFramebufferReady, and both report the
 * touched rectangle through MarkAreaChanged.
 */
#include "platform/machine/graphics_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/machine/glyphs.h"
#include "platform/machine/video.h"

std::uint8_t GraphicsTextCells[kTextRows][kTextColumns] = {};

namespace {

// Of each glyph row's byte, the eight pixels it lights as bytes 0xFF (the leftmost first).
constexpr std::array<std::uint64_t, 256> kLitPixels = [] {
  // The leftmost pixel, bit 0x80, goes to the lowest byte: 0xC0 gives 0x000000000000FFFF.
  std::array<std::uint64_t, 256> lit{};
  for (int bits = 0; bits < 256; ++bits)
    for (int c = 0; c < 8; ++c)
      if ((bits & (0x80 >> c)) != 0) lit[bits] |= std::uint64_t{0xFF} << (8 * c);
  return lit;
}();

std::uint8_t* RowStart(int y) {
  return Video.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Video.width);
}

}  // namespace

void DrawGlyphCell(int column, int row, std::uint8_t ch, int fg, int bg) {
  if (!GraphicsFramebufferReady() || column < 0 || column >= kTextColumns || row < 0 ||
      row >= kTextRows)
    return;
  const int cellHeight = Video.mode->cellHeight;
  const int x0 = column * 8, y0 = row * cellHeight;
  // A cell cut by the right edge is dropped whole, because each row stores eight bytes at once;
  // one cut by the bottom edge loses only its lower rows.
  if (x0 + 8 > Video.width || y0 >= Video.height) return;
  const std::uint8_t* glyph = GlyphRows(cellHeight, ch);
  const std::uint8_t on = ModeValue(fg), off = ModeValue(bg);
  const int rows = std::min(cellHeight, Video.height - y0);
  // The multiplication repeats the colour byte eight times: 0x07 becomes 0x0707070707070707.
  const std::uint64_t onEight = on * 0x0101010101010101ULL, offEight = off * 0x0101010101010101ULL;
  bool blank = off == 0;
  for (int r = 0; r < rows; ++r) {
    // Stays true only while the background value is 0 and no drawn glyph row lights a pixel.
    blank = blank && glyph[r] == 0;
    // Pixel c of the row in byte c of memory, whatever the byte order.
    std::uint64_t lit = kLitPixels[glyph[r]];
    if constexpr (std::endian::native == std::endian::big) lit = __builtin_bswap64(lit);
    const std::uint64_t eight = (lit & onEight) | (~lit & offEight);
    std::memcpy(RowStart(y0 + r) + x0, &eight, sizeof eight);
  }
  GraphicsTextCells[row][column] = blank ? kBlankTextCell : 1;
  MarkAreaChanged(ScreenArea{x0, y0, x0 + 7, y0 + rows - 1});
}

void ForgetGraphicsText() {
  for (auto& row : GraphicsTextCells)
    for (std::uint8_t& cell : row) cell = 0;
}

void ScrollGraphicsText(int firstRow, int lastRow, int bg) {
  if (!GraphicsFramebufferReady()) return;
  firstRow = std::max(firstRow, 0);
  lastRow = std::min(lastRow, kTextRows - 1);
  if (firstRow > lastRow) return;
  const int cellHeight = Video.mode->cellHeight;
  const int width = std::min(kTextColumns * 8, Video.width);
  const int top = firstRow * cellHeight;
  const int bottom = std::min((lastRow + 1) * cellHeight, Video.height) - 1;
  if (top > bottom) return;
  // Runs downwards so that each source row is read before it is overwritten; with cell height 16
  // and bottom 399, the last copy is row 399 to 383.
  for (int y = top; y + cellHeight <= bottom; ++y)
    std::copy(RowStart(y + cellHeight), RowStart(y + cellHeight) + width, RowStart(y));
  const std::uint8_t fill = ModeValue(bg);
  for (int y = std::max(lastRow * cellHeight, top); y <= bottom; ++y)
    std::fill(RowStart(y), RowStart(y) + width, fill);
  // The scrolled rows keep what they were; the new last row is written by the BIOS.
  for (int row = firstRow; row < lastRow; ++row)
    for (int column = 0; column < kTextColumns; ++column)
      GraphicsTextCells[row][column] = GraphicsTextCells[row + 1][column];
  for (int column = 0; column < kTextColumns; ++column) GraphicsTextCells[lastRow][column] = 1;
  MarkAreaChanged(ScreenArea{0, top, width - 1, bottom});
}
