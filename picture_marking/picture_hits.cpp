/*
 * Keeps each hit and the aim point in picture coordinates and derives their screen pixels from
 * them through the current view. Marking on the screen goes from pixel to picture point; redo and
 * view changes go from picture point to pixel. Arrays of hits count from 1 as HitList does, so
 * HitList.count is also the index of the last hit.
 */
#include "picture_marking/picture_hits.h"

#include <algorithm>
#include <cmath>

#include "picture_marking/shown_picture.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "screen/sprites.h"

PictureHitRecord PictureHits;

namespace {

// Far beyond the screen, where a marker put at (x - 5, y - 5) is never drawn and sums of 2048
// of them stay within 32 bits.
constexpr double kFarthestPixel = 16000;

// Rounds down rather than towards zero, so -0.5 falls in pixel -1 and not in pixel 0 on the
// screen.
std::int16_t HeldPixel(double coordinate) {
  // NaN (beyond the horizon) goes far off the screen too.
  if (!(coordinate > -kFarthestPixel)) return static_cast<std::int16_t>(-kFarthestPixel);
  if (!(coordinate < kFarthestPixel)) return static_cast<std::int16_t>(kFarthestPixel);
  return static_cast<std::int16_t>(std::floor(coordinate));
}

}  // namespace

picture::PicturePoint PicturePointAt(std::int16_t x, std::int16_t y) {
  return picture::MapScreenToPicture(ShownPicture.view, x, y);
}

PixelPoint ScreenPixelOf(picture::PicturePoint point) {
  const picture::PicturePoint screen = picture::MapPictureToScreen(ShownPicture.view, point);
  return {HeldPixel(screen.x), HeldPixel(screen.y)};
}

void TakeAimFromScreen() {
  PictureHits.aim = PicturePointAt(AimPoint.x, AimPoint.y);
}

// MarkHit must have run already, as HitList.count is taken as the number of the new hit.
void TakeMarkFromScreen(std::int16_t x, std::int16_t y) {
  PictureHits.hits[HitList.count] = PicturePointAt(x, y);
  PictureHits.undoneCount = 0;
}

void ForgetUndoneMarks() {
  PictureHits.undoneCount = 0;
}

bool UndoLastMark() {
  if (HitList.count == 0) return false;
  // Drawn before UndoLastHit, while HitList.count still leads to the pixels of the hit being taken
  // back.
  DrawHitMarker(HitList.hitX[HitList.count], HitList.hitY[HitList.count]);
  if (ShownPicture.shown)
    PictureHits.undone[PictureHits.undoneCount++] = PictureHits.hits[HitList.count];
  UndoLastHit();
  return true;
}

// MarkHit comes first because it makes the list entry. The pixels are then overwritten with where
// the point shows, which need not be where the crosshair is.
void MarkPicturePoint(picture::PicturePoint point) {
  MarkHit();
  const PixelPoint shown = ScreenPixelOf(point);
  PictureHits.hits[HitList.count] = point;
  HitList.hitX[HitList.count] = shown.x;
  HitList.hitY[HitList.count] = shown.y;
  DrawHitMarker(shown.x, shown.y);
}

bool RedoMark() {
  if (PictureHits.undoneCount == 0 || !HitListHasRoom()) return false;
  // Takes from the end, so marks return in the reverse order of their undoing.
  MarkPicturePoint(PictureHits.undone[--PictureHits.undoneCount]);
  return true;
}

void ShowWhereTheyLie() {
  for (int i = 1; i <= HitList.count; ++i) {
    // Worked out from the picture point each time, never from the old pixel, so rounding does not
    // build up over many zooms and pans.
    const PixelPoint shown = ScreenPixelOf(PictureHits.hits[i]);
    HitList.hitX[i] = shown.x;
    HitList.hitY[i] = shown.y;
  }
  AimPoint = ScreenPixelOf(PictureHits.aim);
  RedrawTarget();
  for (int i = 0; i < PictureHits.pendingCount; ++i) {
    const PixelPoint shown = ScreenPixelOf(PictureHits.pending[i]);
    DrawHitMarker(shown.x, shown.y);
  }
  for (const picture::PicturePoint& point : PictureHits.proposals) {
    const PixelPoint shown = ScreenPixelOf(point);
    DrawProposalMarker(shown.x, shown.y);
  }
  if (HitList.count > 0) ShowHitCount();
}

plane::PlanePoint PlaneHit(int i) {
  return plane::MapToPlane(ShownPicture.plane.plane, PictureHits.hits[i]);
}

plane::PlanePoint PlaneAim() {
  return plane::MapToPlane(ShownPicture.plane.plane, PictureHits.aim);
}
