// Graphics start-up and the screen geometry.
#pragma once

#include <cstdint>
#include <string>

struct ScreenGeometryRecord {
  std::int16_t maxX = 0, maxY = 0;        // largest pixel coordinates
  std::int16_t centerX = 0, centerY = 0;  // (max + 1) div 2
  std::int16_t promptRow = 0;             // row of the bottom prompts
};
extern ScreenGeometryRecord ScreenGeometry;

// From the text-mode title to a ready graphics screen: exit handler, drivers, graphics,
// geometry, text colours, calibration, sprites, report file. Ends the program on failure.
void StartGraphics();
// "Could not register driver:" and name; exit code 1.
[[noreturn]] void FatalDriverError(const std::string& name);
