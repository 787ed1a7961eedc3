/*
 * Carries out the picture commands on ShownPicture and passes the result on. Commands that change
 * the view end in ViewChanged, which hands the picture to the host and then moves hits, aim point
 * and marks to their new pixels. Those that only touch the loupe skip the second step, since no
 * point moves on the screen.
 */
#include "picture_marking/picture_commands.h"

#include <cstdio>

#include "analysis/hit_recording.h"
#include "picture/picture_display.h"
#include "picture/projective_map.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"
#include "screen/crosshair.h"

GroupPictureRecord GroupPicture;

namespace {

// The view changed: the host gets it, the screen shows what lies where.
void ViewChanged() {
  HandShownPictureToHost();
  ShowWhereTheyLie();
}

}  // namespace

bool ZoomPicture(picture::ZoomDirection direction) {
  if (!picture::ZoomView(ShownPicture.view, direction, Crosshair.x, Crosshair.y)) return false;
  ViewChanged();
  return true;
}

bool PanPicture(int dx, int dy) {
  if (!picture::PanView(ShownPicture.view, dx, dy)) return false;
  ViewChanged();
  return true;
}

// PlaceViewPoint may leave the view where it was, so the origins are compared and an unchanged
// view costs no redraw.
void DragPicture(picture::PicturePoint grabbed, int x, int y) {
  const picture::PictureView before = ShownPicture.view;
  picture::PlaceViewPoint(ShownPicture.view, grabbed, x, y);
  if (ShownPicture.view.originX != before.originX || ShownPicture.view.originY != before.originY)
    ViewChanged();
}

void ShowWholePicture() {
  picture::FitWholeView(ShownPicture.view);
  ViewChanged();
}

void BringAimIntoSight() {
  int x = 0, y = 0;
  if (picture::FindScreenPixel(ShownPicture.view, PictureHits.aim, x, y)) return;
  // The aim point is kept in picture coordinates, while PlaceViewPoint wants view space, hence the
  // map through fromPicture.
  picture::PlaceViewPoint(ShownPicture.view,
                          picture::ApplyMap(ShownPicture.view.fromPicture, PictureHits.aim),
                          picture::kScreenWidth / 2, picture::kScreenHeight / 2);
  ViewChanged();
}

void ToggleLoupe() {
  ShownPicture.loupe = !ShownPicture.loupe;
  HandShownPictureToHost();
}

// Doubles or halves, so from 4 the next is 8 or 2. A step out of range leaves the magnification
// alone, but the loupe is still switched on.
bool ChangeLoupeMagnification(bool stronger) {
  const int next =
      stronger ? ShownPicture.loupeMagnification * 2 : ShownPicture.loupeMagnification / 2;
  const bool within =
      next >= picture::kLeastLoupeMagnification && next <= picture::kMostLoupeMagnification;
  if (within) ShownPicture.loupeMagnification = next;
  ShownPicture.loupe = true;
  HandShownPictureToHost();
  return within;
}

// The state before the hold is saved only on the first call with true. A second one would
// otherwise save the forced true, and the loupe would stay on after release. A release without a
// hold changes neither flag.
void HoldLoupe(bool on) {
  if (on && !ShownPicture.loupeHeld) {
    ShownPicture.loupeBeforeHold = ShownPicture.loupe;
    ShownPicture.loupeHeld = true;
    ShownPicture.loupe = true;
  } else if (!on && ShownPicture.loupeHeld) {
    ShownPicture.loupeHeld = false;
    ShownPicture.loupe = ShownPicture.loupeBeforeHold;
  }
  HandShownPictureToHost();
}

bool UsePictureScale() {
  if (ShownPicture.plane.plane.kind == plane::PlaneKind::None) return false;
  GroupPicture.name = ShownPicture.path;
  return true;
}

bool OpenDroppedPicture(const std::string& path) {
  std::string reason;
  if (!OpenShownPicture(path, reason)) {
    std::fprintf(stderr, "grupmark: %s: %s\n", path.c_str(), reason.c_str());
    return false;
  }
  // The new picture has its own view, so the aim point's picture coordinates are taken afresh from
  // its screen pixel. After a failed opening they are left as they were.
  TakeAimFromScreen();
  return true;
}

void FollowIntersectionWithLoupe() {
  picture::Display.intersectionX = Crosshair.x;
  picture::Display.intersectionY = Crosshair.y;
}

void ShowPictureCommandSummary() {
  WriteLn(" +/-: zoom in/out (or the wheel)  W: Whole picture");
  WriteLn(" CTRL+arrows: move the picture (or drag it, right button)");
  WriteLn(" P: Plane of a rectangle: its 4 corners, its size");
  WriteLn(" K: Known length sets the scale");
  WriteLn(" L: Loupe on/off  * /: loupe stronger/weaker");
  WriteLn(" BACKSPACE: undo a mark  CTRL+Y: redo it");
  WriteLn(" H: find the Holes  B: calibre of the shots");
}
