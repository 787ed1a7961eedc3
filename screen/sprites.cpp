#include "screen/sprites.h"

#include "platform/graph.h"
#include "platform/runtime.h"
#include "shell/graphics_startup.h"

void* HorizontalLine = nullptr;
void* VerticalLine = nullptr;
void* HitMarker = nullptr;
void* AimMarker = nullptr;

namespace {

// Captures the drawn rectangle into a new heap buffer and XORs it away again.
void* CaptureAndErase(int x1, int y1, int x2, int y2) {
  void* sprite = GetMem(ImageSize(x1, y1, x2, y2));
  GetImage(x1, y1, x2, y2, sprite);
  PutImage(x1, y1, sprite, XORPut);
  return sprite;
}

}  // namespace

void BuildHorizontalLine() {
  const int cy = ScreenGeometry.centerY, maxX = ScreenGeometry.maxX;
  Bar(0, cy, maxX, cy);
  HorizontalLine = CaptureAndErase(0, cy, maxX, cy);
}

void BuildVerticalLine() {
  const int cx = ScreenGeometry.centerX, maxY = ScreenGeometry.maxY;
  Line(cx, 0, cx, maxY);
  VerticalLine = CaptureAndErase(cx, 0, cx, maxY);
}

void BuildHitMarker() {
  PutPixel(7, 7, 15);
  Circle(7, 7, 3);
  Circle(7, 7, 5);
  HitMarker = CaptureAndErase(2, 2, 12, 12);
}

void BuildAimMarker() {
  const int cx = ScreenGeometry.centerX, cy = ScreenGeometry.centerY;
  for (int i = 2; i <= 5; ++i) {
    Line(cx, cy - i, cx + i, cy);
    Line(cx, cy + i, cx - i, cy);
    Line(cx, cy - i, cx - i, cy);
    Line(cx, cy + i, cx + i, cy);
  }
  AimMarker = CaptureAndErase(cx - 5, cy - 5, cx + 5, cy + 5);
}

void DrawHitMarker(std::int16_t x, std::int16_t y) {
  PutImage(x - 5, y - 5, HitMarker, XORPut);
}
