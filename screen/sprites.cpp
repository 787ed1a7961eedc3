#include "screen/sprites.h"

#include <cstdint>
#include <vector>

#include "platform/machine/graph.h"
#include "platform/machine/runtime.h"
#include "shell/screen_geometry.h"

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
  // Drawn clear of the screen's edges, where the image is then taken.
  constexpr int c = 7, h = kMarkerHalfSize;
  PutPixel(c, c, 15);
  Circle(c, c, 3);
  Circle(c, c, 5);
  HitMarker = CaptureAndErase(c - h, c - h, c + h, c + h);
}

void BuildAimMarker() {
  const int cx = ScreenGeometry.centerX, cy = ScreenGeometry.centerY;
  for (int i = 2; i <= 5; ++i) {
    Line(cx, cy - i, cx + i, cy);
    Line(cx, cy + i, cx - i, cy);
    Line(cx, cy - i, cx - i, cy);
    Line(cx, cy + i, cx + i, cy);
  }
  const int h = kMarkerHalfSize;
  AimMarker = CaptureAndErase(cx - h, cy - h, cx + h, cy + h);
}

void DrawHitMarker(std::int16_t x, std::int16_t y) {
  PutImage(x - kMarkerHalfSize, y - kMarkerHalfSize, HitMarker, XORPut);
}

void DrawProposalMarker(std::int16_t x, std::int16_t y) {
  // Not of the program's heap: a run that finds no holes has the heap it had.
  static std::vector<std::uint8_t> marker;
  constexpr int c = 7, h = kMarkerHalfSize;
  if (marker.empty()) {
    // The corner is XORed with itself to blank, the square drawn and taken, and both undone.
    std::vector<std::uint8_t> under(ImageSize(c - h, c - h, c + h, c + h));
    GetImage(c - h, c - h, c + h, c + h, under.data());
    PutImage(c - h, c - h, under.data(), XORPut);
    Line(c - 4, c - 4, c + 4, c - 4);
    Line(c + 4, c - 4, c + 4, c + 4);
    Line(c + 4, c + 4, c - 4, c + 4);
    Line(c - 4, c + 4, c - 4, c - 4);
    PutPixel(c, c, 15);
    marker.resize(under.size());
    GetImage(c - h, c - h, c + h, c + h, marker.data());
    PutImage(c - h, c - h, marker.data(), XORPut);
    PutImage(c - h, c - h, under.data(), XORPut);
  }
  PutImage(x - h, y - h, marker.data(), XORPut);
}
