#include "picture_marking/picture_commands.h"

#include <cstdio>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "picture/picture_display.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"
#include "screen/crosshair.h"
#include "screen/sprites.h"

GroupPictureRecord GroupPicture;

namespace {

constexpr double kMillimetresPerInch = 25.4;

}  // namespace

bool ZoomPicture(picture::ZoomDirection direction) {
  if (HitList.count > 0 ||
      !picture::ZoomView(ShownPicture.view, direction, Crosshair.x, Crosshair.y))
    return false;
  HandShownPictureToHost();
  return true;
}

void ToggleLoupe() {
  ShownPicture.loupe = !ShownPicture.loupe;
  HandShownPictureToHost();
}

bool UndoLastMark() {
  if (HitList.count == 0) return false;
  DrawHitMarker(HitList.hitX[HitList.count], HitList.hitY[HitList.count]);
  UndoLastHit();
  return true;
}

bool UsePictureScale() {
  if (ShownPicture.scale.source == picture::ScaleSource::None) return false;
  double length =
      picture::MeasureScreenPixel(ShownPicture.view, ShownPicture.scale.millimetresPerPixel);
  if (Calibration.system != Metric) length /= kMillimetresPerInch;
  Calibration.scaleX = length;
  Calibration.scaleY = length;
  GroupPicture.name = ShownPicture.path;
  GroupPicture.scaleSource = picture::DescribeScale(ShownPicture.scale);
  return true;
}

bool OpenDroppedPicture(const std::string& path) {
  std::string reason;
  if (OpenShownPicture(path, reason)) return true;
  std::fprintf(stderr, "grupmark: %s: %s\n", path.c_str(), reason.c_str());
  return false;
}

void FollowIntersectionWithLoupe() {
  picture::Display.intersectionX = Crosshair.x;
  picture::Display.intersectionY = Crosshair.y;
}

void ShowPictureCommandSummary() {
  WriteLn(" +/-: zoom in/out (or the wheel)");
  WriteLn(" K: Known length sets the scale");
  WriteLn(" L: Loupe on/off");
  WriteLn(" BACKSPACE: undo the last mark");
}
