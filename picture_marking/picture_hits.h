// The group's hits and aim point as points of the picture (oriented picture coordinates, to a
// fraction of a pixel), kept beside HitList and AimPoint while a picture is shown: those hold
// where the points show on the screen through the view, and follow every change of the view.
// The target's plane measures the points; the figures come from them, not from the pixels.
#pragma once

#include <vector>

#include "analysis/hit_recording.h"
#include "picture/picture_file.h"
#include "plane/target_plane.h"
#include "screen/crosshair.h"

struct PictureHitRecord {
  picture::PicturePoint hits[kMaxHits + 1];  // element i is HitList's hit i
  picture::PicturePoint aim;
  // Marks taken back, the last taken back last, for a redo; forgotten at a new mark.
  picture::PicturePoint undone[kMaxHits];
  int undoneCount = 0;
  // Points marked on the way to a known length or a rectangle, shown as hit markers.
  picture::PicturePoint pending[4];
  int pendingCount = 0;
  // Holes found and not yet marked, shown with the proposal marker, in the order they would be
  // marked.
  std::vector<picture::PicturePoint> proposals;
};
extern PictureHitRecord PictureHits;

// The picture point under the centre of screen pixel (x, y).
picture::PicturePoint PicturePointAt(std::int16_t x, std::int16_t y);
// Where a picture point shows: the screen pixel that holds it, held to a range the sprites
// can be put at (far off the screen, it is not drawn).
PixelPoint ScreenPixelOf(picture::PicturePoint point);

// The aim point is where AimPoint shows now (after T, a new target, a new picture).
void TakeAimFromScreen();
// After MarkHit of the hit at screen pixel (x, y): its point, and no redo from then on.
void TakeMarkFromScreen(std::int16_t x, std::int16_t y);
// Forgets the marks taken back: the group is new.
void ForgetUndoneMarks();

// Marks a hit at a picture point, as a redone mark is: the hit (MarkHit, with its beep when the
// list is full), its point, where it shows and its marker. Leaves the marks taken back as they are.
void MarkPicturePoint(picture::PicturePoint point);
// Takes back the last mark (its marker goes, the statistics are the group's without it) and
// keeps it for a redo. False when the group has no hit.
bool UndoLastMark();
// Puts back the mark taken back last, where it lies on the picture. False when there is none,
// or the list is full.
bool RedoMark();

// After a change of the view: HitList's pixels and AimPoint where the points show now, the
// target drawn again with them (the marks on their way and the proposals), the hit count written
// again.
void ShowWhereTheyLie();

// The points on the target's plane, in millimetres.
plane::PlanePoint PlaneHit(int i);
plane::PlanePoint PlaneAim();
