// The text screen as pixels, for whatever shows or saves it.
#pragma once

#include <cstdint>

inline constexpr int kTextPixelWidth = 640;
inline constexpr int kTextPixelHeight = 400;

// The text screen drawn with the 16-row glyphs as colour indices of kPalette, 640 x 400.
void RenderTextScreen(std::uint8_t* indices);
