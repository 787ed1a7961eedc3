#include "shell/picture_input.h"

#include <string>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "mouse/mouse.h"
#include "picture_marking/known_length.h"
#include "picture_marking/picture_commands.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"
#include "platform/machine/dropped_files.h"
#include "platform/machine/scan_codes.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "screen/sprites.h"
#include "shell/command_keys.h"
#include "shell/journal_steps.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"
#include "shell/shell.h"

namespace {

constexpr std::uint8_t kCtrlZ = 26;

void ShowPrompt(const char* text) {
  GotoXY(1, ScreenGeometry.promptRow);
  Write(text);
}

// Waits for a point marked as a hit is (M, Enter or a mouse press), while the crosshairs move
// as in the command loop. False on Escape.
bool WaitForPoint(PixelPoint& point) {
  for (;;) {
    if (KeyPressed()) {
      std::uint8_t key = ReadKey();
      if (key == 0) key = TranslateExtendedKey(ReadKey());
      if (key == kKeyEscape) return false;
      if (key == kKeyEnter || key == 'M' || key == 'm') {
        point = Crosshair;
        return true;
      }
      MoveCrosshairByKey(key);
    } else if (MousePresent && TrackMouse()) {
      point = PixelPoint{MouseX, MouseY};
      return true;
    }
  }
}

// K: only while the group has no hits; Escape while marking, or a length of zero or less,
// leaves the scale as it was.
void MarkKnownLength() {
  if (HitList.count > 0) {
    ShortBeep();
    return;
  }
  const char* const prompts[2] = {"Known length: mark one end (Escape cancels)",
                                  "Known length: mark the other end           "};
  PixelPoint ends[2];
  for (int i = 0; i < 2; ++i) {
    ShowPrompt(prompts[i]);
    if (!WaitForPoint(ends[i])) {
      RedrawTarget();
      return;
    }
    DrawHitMarker(ends[i].x, ends[i].y);
  }
  GotoXY(1, ScreenGeometry.promptRow);
  const double length =
      AskReal(std::string("Length between the marks in ") +
              (Calibration.system == Metric ? "millimetres" : "inches") + " (0 cancels): ");
  RedrawTarget();
  std::string unsaved;
  if (length > 0 && !SetKnownLength(ends[0], ends[1], length, unsaved)) ShortBeep();
  if (!unsaved.empty())
    ShowPrompt(("The known length is not remembered: " + unsaved).substr(0, 79).c_str());
}

bool PicturesAccepted() {
  return TargetSetup.range > 0 && HitList.count == 0;
}

}  // namespace

bool DispatchPictureKey(std::uint8_t key) {
  switch (key) {
    case '+':
    case '=':
      if (!ZoomPicture(picture::ZoomDirection::In)) ShortBeep();
      return true;
    case '-':
      if (!ZoomPicture(picture::ZoomDirection::Out)) ShortBeep();
      return true;
    case 'K':
    case 'k':
      MarkKnownLength();
      return true;
    case 'L':
    case 'l':
      ToggleLoupe();
      return true;
    case kKeyBackspace:
    case kCtrlZ:
      if (UndoLastMark())
        KeepGroupForRecovery();
      else
        ShortBeep();
      return true;
    default:
      return false;
  }
}

bool TakePictureScaleForMark() {
  if (!ShownPicture.shown || HitList.count > 0 || UsePictureScale()) return true;
  ShortBeep();
  ShowPrompt(kNoPictureScale);
  return false;
}

void TakeDroppedFiles() {
  while (DroppedFileWaiting()) {
    const std::string path = TakeDroppedFile();
    if (!PicturesAccepted() || !OpenDroppedPicture(path)) ShortBeep();
  }
}
