// The screen geometry that every drawing and every measurement uses, fixed once at graphics
// start-up.
#pragma once

#include <cstdint>

struct ScreenGeometryRecord {
  std::int16_t maxX = 0, maxY = 0;        // largest pixel coordinates
  std::int16_t centerX = 0, centerY = 0;  // (max + 1) div 2
  std::int16_t promptRow = 0;             // row of the bottom prompts
};
extern ScreenGeometryRecord ScreenGeometry;

// From the open graphics mode and the console window as set up at start.
void SetScreenGeometry();
