#include "analysis/hit_recording.h"
#include "platform/graph.h"
#include "screen/crosshair.h"
#include "screen/sprites.h"

void RedrawTarget() {
  ClearDevice();
  for (int i = 1; i <= HitList.count; ++i) DrawHitMarker(HitList.hitX[i], HitList.hitY[i]);
  PutImage(AimPoint.x - 5, AimPoint.y - 5, AimMarker, XORPut);
  PutImage(0, Crosshair.y, HorizontalLine, XORPut);
  PutImage(Crosshair.x, 0, VerticalLine, XORPut);
}
