/*
 * Draws the target again from its stored coordinates. Clearing comes first, since a second XOR put
 * would remove an image still on the screen.
 */
#include "screen/redraw.h"

#include "analysis/hit_recording.h"
#include "platform/machine/graph.h"
#include "screen/crosshair.h"
#include "screen/sprites.h"

void RedrawTarget() {
  ClearDevice();
  for (int i = 1; i <= HitList.count; ++i) DrawHitMarker(HitList.hitX[i], HitList.hitY[i]);
  PutImage(AimPoint.x - kMarkerHalfSize, AimPoint.y - kMarkerHalfSize, AimMarker, XORPut);
  PutImage(0, Crosshair.y, HorizontalLine, XORPut);
  PutImage(Crosshair.x, 0, VerticalLine, XORPut);
}
