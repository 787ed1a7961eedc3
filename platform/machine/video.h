// The display adapter's memory: the graphics framebuffer of colour indices, the 80 x 25 text
// screen and the BIOS video mode byte. The kernel and the console write it; the host shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine/adapters.h"

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCellHeight = 16;  // text mode: 640 x 400 of glyphs
inline constexpr std::uint8_t kTextModeByte = 3;

struct VideoState {
  bool graphics = false;
  const AdapterInfo* mode = nullptr;  // the graphics mode while graphics is true
  int width = 0, height = 0;          // of the graphics framebuffer
  std::vector<std::uint8_t> pixels;   // colour indices, row by row
  std::uint8_t biosMode = kTextModeByte;
  bool changed = true;                    // the screen changed since it was last shown
  int changedTop = 0, changedBottom = 0;  // rows changed in graphics mode (inclusive)
};
extern VideoState Video;

struct TextCell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // background << 4 | foreground
};
struct TextScreenState {
  TextCell cells[kTextRows][kTextColumns];
  int cursorColumn = 0, cursorRow = 0;  // 0-based
};
extern TextScreenState TextScreen;

// True while graphics is open with a framebuffer of the mode's size.
bool GraphicsFramebufferReady();

// Records that framebuffer rows top..bottom (inclusive) changed.
void MarkScreenChanged(int top, int bottom);
// Records that the text screen changed.
void MarkTextChanged();
// Blanks the text screen in light grey on black and homes the cursor, as a BIOS mode set does.
void ClearTextScreen();

// The 16-colour EGA/VGA palette as 0xRRGGBB.
extern const std::uint32_t kPalette[16];
// The colour a pixel value shows in the current mode (monochrome modes: 0 black, else white).
std::uint32_t PixelColor(std::uint8_t value);
// A colour number as the open graphics mode stores it: 16-colour modes keep the low bits,
// monochrome modes store any nonzero value as 1.
std::uint8_t ModeValue(int color);
