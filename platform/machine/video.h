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

// A rectangle of framebuffer pixels, edges included.
struct ScreenArea {
  int left = 0, top = 0, right = -1, bottom = -1;
};
inline constexpr int kMaxChangedAreas = 8;

struct VideoState {
  bool graphics = false;
  const AdapterInfo* mode = nullptr;  // the graphics mode while graphics is true
  int width = 0, height = 0;          // of the graphics framebuffer
  std::vector<std::uint8_t> pixels;   // colour indices, row by row
  std::uint8_t biosMode = kTextModeByte;
  bool changed = true;                    // the screen changed since it was last shown
  int changedTop = 0, changedBottom = 0;  // rows changed in graphics mode (inclusive)
  // While changed: the areas of the framebuffer that drawing touched since it was last shown,
  // apart from each other where that saves pixels. None: all of it.
  int changedAreaCount = 0;
  ScreenArea changedAreas[kMaxChangedAreas];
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

// Records that framebuffer rows top..bottom (inclusive) changed, across the whole width.
void MarkScreenChanged(int top, int bottom);
// Records that a rectangle of the framebuffer changed. Touching or overlapping areas are joined
// when the join covers no more pixels than the two apart; beyond kMaxChangedAreas the new area
// joins the one it grows least.
void MarkAreaChanged(const ScreenArea& area);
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
