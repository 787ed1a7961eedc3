// Glyphs of the console fonts, compiled in at build time.
#pragma once

#include <cstdint>

// cellHeight 16, 14 or 8 rows of 8 pixels (most significant bit on the left) for a Latin-1
// character code.
const std::uint8_t* GlyphRows(int cellHeight, std::uint8_t ch);
