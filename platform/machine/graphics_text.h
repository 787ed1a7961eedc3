// The BIOS character output over graphics: whole 8-pixel-wide cells of the framebuffer.
#pragma once

#include <cstdint>

#include "platform/machine/video.h"

// The cells the BIOS character output has written since the graphics screen was last cleared
// (non-zero), so that whoever shows the screen over a picture can keep text readable:
// kBlankTextCell where the last write was a blank glyph on background 0 (a row cleared with
// spaces), 1 otherwise.
inline constexpr std::uint8_t kBlankTextCell = 2;
extern std::uint8_t GraphicsTextCells[kTextRows][kTextColumns];
// Forgets them all: the screen was cleared or its mode set.
void ForgetGraphicsText();

// Draws the cell at 0-based (column, row): the glyph in fg on bg.
void DrawGlyphCell(int column, int row, std::uint8_t ch, int fg, int bg);
// Moves text rows firstRow+1..lastRow up by one and fills lastRow with bg.
void ScrollGraphicsText(int firstRow, int lastRow, int bg);
