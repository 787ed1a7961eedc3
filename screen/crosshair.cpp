/*
 * Moves the crosshair lines and the aim marker, drawn with XOR so that a second put at the same
 * place removes them. Each change erases at the old position, updates the coordinate and draws at
 * the new one. Crosshair and AimPoint must therefore match what is on the screen, or a stale image
 * stays behind.
 */
#include "screen/crosshair.h"

#include "mouse/mouse.h"
#include "platform/machine/graph.h"
#include "screen/sprites.h"
#include "shell/screen_geometry.h"

PixelPoint Crosshair;
PixelPoint AimPoint;

namespace {

// A move off the screen lands exactly on the opposite edge, however far it overshoots.
std::int16_t Wrapped(int position, int max) {
  if (position < 0) return static_cast<std::int16_t>(max);
  if (position > max) return 0;
  return static_cast<std::int16_t>(position);
}

}  // namespace

void MoveCrosshairY(std::int16_t step) {
  PutImage(0, Crosshair.y, HorizontalLine, XORPut);
  Crosshair.y = Wrapped(Crosshair.y + step, ScreenGeometry.maxY);
  PutImage(0, Crosshair.y, HorizontalLine, XORPut);
  // The mouse comes along because TrackMouse would otherwise see a difference and pull the line
  // back to the old row.
  MouseMoveTo(MouseX, Crosshair.y);
}

void MoveCrosshairX(std::int16_t step) {
  PutImage(Crosshair.x, 0, VerticalLine, XORPut);
  Crosshair.x = Wrapped(Crosshair.x + step, ScreenGeometry.maxX);
  PutImage(Crosshair.x, 0, VerticalLine, XORPut);
  MouseMoveTo(Crosshair.x, MouseY);
}

void TrackCrosshairY(std::int16_t step) {
  PutImage(0, Crosshair.y, HorizontalLine, XORPut);
  Crosshair.y = static_cast<std::int16_t>(Crosshair.y + step);
  PutImage(0, Crosshair.y, HorizontalLine, XORPut);
}

void TrackCrosshairX(std::int16_t step) {
  PutImage(Crosshair.x, 0, VerticalLine, XORPut);
  Crosshair.x = static_cast<std::int16_t>(Crosshair.x + step);
  PutImage(Crosshair.x, 0, VerticalLine, XORPut);
}

void SetAimPoint() {
  PutImage(AimPoint.x - kMarkerHalfSize, AimPoint.y - kMarkerHalfSize, AimMarker, XORPut);
  AimPoint = Crosshair;
  PutImage(AimPoint.x - kMarkerHalfSize, AimPoint.y - kMarkerHalfSize, AimMarker, XORPut);
}

void ZeroCrosshairs() {
  // The step is a difference, so the move ends on the aim point: from 300 to 120 it is -180.
  MoveCrosshairX(static_cast<std::int16_t>(AimPoint.x - Crosshair.x));
  MoveCrosshairY(static_cast<std::int16_t>(AimPoint.y - Crosshair.y));
}
