/*
 * Holds the shared screen state and records what drawing has touched since the screen was last
 * shown. Marks widen a range of rows and feed a short list of rectangles, merged where that costs
 * no extra pixels. While changed is set, an area count of 0 means the whole screen, so later marks
 * add no rectangles. A reset state starts out that way too.
 */
#include "platform/machine/video.h"

#include <algorithm>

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

namespace {

// Edges are inclusive, hence the + 1: columns 0 to 7 by rows 0 to 15 give 128. The cast makes the
// product 64-bit.
long long AreaPixels(const ScreenArea& a) {
  return static_cast<long long>(a.right - a.left + 1) * (a.bottom - a.top + 1);
}

ScreenArea Joined(const ScreenArea& a, const ScreenArea& b) {
  return ScreenArea{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

// The last entry moves into slot i, so order is lost and a loop must look at slot i again.
void DropArea(int i) {
  Video.changedAreas[i] = Video.changedAreas[--Video.changedAreaCount];
}

}  // namespace

void MarkScreenChanged(int top, int bottom) {
  MarkAreaChanged(ScreenArea{0, top, Video.width > 0 ? Video.width - 1 : 0, bottom});
}

void MarkAreaChanged(const ScreenArea& area) {
  if (area.left > area.right || area.top > area.bottom) return;
  if (!Video.changed) {
    Video.changed = true;
    Video.changedTop = area.top;
    Video.changedBottom = area.bottom;
    Video.changedAreaCount = 1;
    Video.changedAreas[0] = area;
    return;
  }
  if (area.top < Video.changedTop) Video.changedTop = area.top;
  if (area.bottom > Video.changedBottom) Video.changedBottom = area.bottom;
  if (Video.changedAreaCount == 0) return;  // all of it already
  ScreenArea added = area;
  // A join can make the joined area worth joining with another, so the search starts over.
  for (int i = 0; i < Video.changedAreaCount;) {
    const ScreenArea& old = Video.changedAreas[i];
    const ScreenArea both = Joined(old, added);
    // Columns 0-9 and 10-19 over the same ten rows join, as 200 <= 100 + 100. With 11-20 instead,
    // the join covers 210 and they stay apart.
    if (AreaPixels(both) <= AreaPixels(old) + AreaPixels(added)) {
      added = both;
      DropArea(i);
      i = 0;
    } else {
      ++i;
    }
  }
  // A full list gives up one entry here, so the append below stays within the array. The merged
  // area is not compared with the others again, so it may overlap them.
  if (Video.changedAreaCount == kMaxChangedAreas) {
    int best = 0;
    long long bestGrowth = -1;
    for (int i = 0; i < Video.changedAreaCount; ++i) {
      const ScreenArea& old = Video.changedAreas[i];
      const long long growth = AreaPixels(Joined(old, added)) - AreaPixels(old);
      // A join contains the old area, so growth is never negative and -1 can mean that nothing has
      // been measured yet.
      if (bestGrowth < 0 || growth < bestGrowth) {
        best = i;
        bestGrowth = growth;
      }
    }
    added = Joined(Video.changedAreas[best], added);
    DropArea(best);
  }
  Video.changedAreas[Video.changedAreaCount++] = added;
}

void MarkTextChanged() {
  Video.changed = true;
  Video.changedAreaCount = 0;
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

// Needs Video.mode set, as it is read without a test. maxColor serves as the bit mask: with 15,
// colour 18 is stored as 2.
std::uint8_t ModeValue(int color) {
  if (Video.mode->maxColor == 1) return color != 0 ? 1 : 0;
  return static_cast<std::uint8_t>(color & Video.mode->maxColor);
}

void ResetVideo() {
  Video = VideoState{};
  TextScreen = TextScreenState{};
  ForgetGraphicsText();
}
