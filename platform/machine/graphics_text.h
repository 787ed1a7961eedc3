// The BIOS character output over graphics: whole 8-pixel-wide cells of the framebuffer.
#pragma once

#include <cstdint>

// Draws the cell at 0-based (column, row): the glyph in fg on bg.
void DrawGlyphCell(int column, int row, std::uint8_t ch, int fg, int bg);
// Moves text rows firstRow+1..lastRow up by one and fills lastRow with bg.
void ScrollGraphicsText(int firstRow, int lastRow, int bg);
