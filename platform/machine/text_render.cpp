/*
 * Expands the text screen's character cells into one colour-index byte per pixel. It reads
 * TextScreen and writes to the caller's buffer, which must hold 640 x 400 bytes.
 */
#include "platform/machine/text_render.h"

#include "platform/machine/glyphs.h"
#include "platform/machine/video.h"

void RenderTextScreen(std::uint8_t* indices) {
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell& cell = TextScreen.cells[row][column];
      const std::uint8_t fg = cell.attr & 15;
      const std::uint8_t bg = (cell.attr >> 4) & 15;
      const std::uint8_t* glyph = GlyphRows(kTextCellHeight, cell.ch);
      for (int line = 0; line < kTextCellHeight; ++line) {
        std::uint8_t* out = indices + (row * kTextCellHeight + line) * kTextPixelWidth + column * 8;
        const unsigned bits = glyph[line];
        // The top bit is the leftmost pixel: a glyph row of 0x81 gives fg at pixels 0 and 7, bg
        // between.
        for (int bit = 0; bit < 8; ++bit) out[bit] = (bits & (0x80u >> bit)) != 0 ? fg : bg;
      }
    }
  }
}
