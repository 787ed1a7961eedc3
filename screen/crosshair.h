// The crosshair lines and the aim point.
#pragma once

#include <cstdint>

struct PixelPoint {
  std::int16_t x = 0, y = 0;
};
// x: column of the vertical line, y: row of the horizontal line.
extern PixelPoint Crosshair;
extern PixelPoint AimPoint;

// Keyboard moves: a move off the screen lands on the opposite edge; the mouse follows.
void MoveCrosshairX(std::int16_t step);
void MoveCrosshairY(std::int16_t step);
// Mouse-following moves: no bounds, the mouse is not moved.
void TrackCrosshairX(std::int16_t step);
void TrackCrosshairY(std::int16_t step);
// T: the aim point moves to the crosshair intersection.
void SetAimPoint();
// Z: the crosshairs move onto the aim point.
void ZeroCrosshairs();
