#include "picture_marking/picture_commands.h"

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "journal/hit_journal.h"
#include "picture/shown_picture.h"
#include "picture_marking/known_length.h"
#include "platform/machine/console.h"
#include "platform/machine/scan_codes.h"
#include "screen/crosshair.h"
#include "screen/sprites.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr std::uint8_t kCtrlZ = 26;

// Zooming changes the length of a screen pixel, so it waits for a group without hits.
void ZoomPicture(picture::ZoomDirection direction) {
  if (HitList.count > 0 ||
      !picture::ZoomView(picture::ShownPicture.view, direction, Crosshair.x, Crosshair.y)) {
    ShortBeep();
    return;
  }
  ++picture::ShownPicture.changes;
}

void UndoLastMark() {
  if (HitList.count == 0) {
    ShortBeep();
    return;
  }
  DrawHitMarker(HitList.hitX[HitList.count], HitList.hitY[HitList.count]);
  UndoLastHit();
  AcceptPictureDrops(HitList.count == 0);
}

}  // namespace

bool DispatchPictureCommand(std::uint8_t key) {
  switch (key) {
    case '+':
    case '=':
      ZoomPicture(picture::ZoomDirection::In);
      return true;
    case '-':
      ZoomPicture(picture::ZoomDirection::Out);
      return true;
    case 'K':
    case 'k':
      MarkKnownLength();
      return true;
    case 'L':
    case 'l':
      picture::ShownPicture.loupe = !picture::ShownPicture.loupe;
      ++picture::ShownPicture.changes;
      return true;
    case kKeyBackspace:
    case kCtrlZ:
      UndoLastMark();
      return true;
    default:
      return false;
  }
}

bool UsePictureScale() {
  if (picture::ShownPicture.scale.source == picture::ScaleSource::None) {
    ShortBeep();
    GotoXY(1, ScreenGeometry.promptRow);
    Write("No scale for this picture: K marks a known length, or start with --dpi N.");
    return false;
  }
  double length = picture::MeasureScreenPixel(picture::ShownPicture.view,
                                              picture::ShownPicture.scale.millimetresPerPixel);
  if (Calibration.system != Metric) length /= kMillimetresPerInch;
  Calibration.scaleX = length;
  Calibration.scaleY = length;
  JournalPicture.name = picture::ShownPicture.path;
  JournalPicture.scaleSource = picture::DescribeScale(picture::ShownPicture.scale);
  return true;
}

void AcceptPictureDrops(bool accepted) {
  picture::ShownPicture.dropsAccepted = accepted;
}

void FollowIntersectionWithLoupe() {
  picture::ShownPicture.intersectionX = Crosshair.x;
  picture::ShownPicture.intersectionY = Crosshair.y;
}

void ShowPictureCommandSummary() {
  WriteLn(" +/-: zoom in/out (or the wheel)");
  WriteLn(" K: Known length sets the scale");
  WriteLn(" L: Loupe on/off");
  WriteLn(" BACKSPACE: undo the last mark");
}
