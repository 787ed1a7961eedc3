#include "platform/machine/video.h"

#include "platform/machine/graphics_text.h"
#include "platform/machine/machine_reset.h"

VideoState Video;
TextScreenState TextScreen;

const std::uint32_t kPalette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool GraphicsFramebufferReady() {
  return Video.graphics && Video.mode != nullptr && Video.width > 0 && Video.height > 0 &&
         Video.pixels.size() ==
             static_cast<std::size_t>(Video.width) * static_cast<std::size_t>(Video.height);
}

void MarkScreenChanged(int top, int bottom) {
  if (!Video.changed) {
    Video.changed = true;
    Video.changedTop = top;
    Video.changedBottom = bottom;
    return;
  }
  if (top < Video.changedTop) Video.changedTop = top;
  if (bottom > Video.changedBottom) Video.changedBottom = bottom;
}

void MarkTextChanged() {
  Video.changed = true;
  Video.changedTop = 0;
  Video.changedBottom = Video.height > 0 ? Video.height - 1 : 0;
}

void ClearTextScreen() {
  for (auto& row : TextScreen.cells)
    for (auto& cell : row) cell = TextCell{};
  TextScreen.cursorColumn = 0;
  TextScreen.cursorRow = 0;
  MarkTextChanged();
}

std::uint32_t PixelColor(std::uint8_t value) {
  if (Video.graphics && Video.mode != nullptr && Video.mode->maxColor == 1)
    return value != 0 ? 0xFFFFFF : 0x000000;
  return kPalette[value & 15];
}

std::uint8_t ModeValue(int color) {
  if (Video.mode->maxColor == 1) return color != 0 ? 1 : 0;
  return static_cast<std::uint8_t>(color & Video.mode->maxColor);
}

void ResetVideo() {
  Video = VideoState{};
  TextScreen = TextScreenState{};
  ForgetGraphicsText();
}
