/*
 * Takes keys and mouse input in turn and carries out the command each one stands for, until Escape
 * sets quitRequested. A key is tried as a crosshair move, then as a picture key while a picture is
 * shown, and last as a command. Hits marked by key or by click go through the same steps, which
 * keep the screen, the hit list, the picture and the recovery file in agreement.
 */
#include <cstdint>

#include "analysis/analysis_display.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "journal/hit_journal.h"
#include "mouse/mouse.h"
#include "picture_marking/picture_commands.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"
#include "platform/machine/scan_codes.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "screen/sprites.h"
#include "shell/command_keys.h"
#include "shell/journal_steps.h"
#include "shell/picture_input.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"
#include "shell/shell.h"

bool quitRequested = false;

namespace {

void MarkHitAt(std::int16_t x, std::int16_t y) {
  // The first hit on a picture needs a scale; when there is none, nothing is drawn or recorded.
  if (!TakePictureScaleForMark()) return;
  // A full list takes no more hits, so no marker may be drawn for one.
  if (!HitListHasRoom()) {
    MarkHit();
    return;
  }
  DrawHitMarker(x, y);
  MarkHit();
  KeepMarkOnPicture(x, y);
  // Comes last because the saved record is built from the hit list and the picture's own hits, so
  // both must be up to date.
  KeepGroupForRecovery();
}

void DispatchCommand(std::uint8_t key) {
  if (MoveCrosshairByKey(key)) return;
  if (ShownPicture.shown && DispatchPictureKey(key)) return;
  switch (key) {
    case 'T':
    case 't':
    case '5':
      SetAimPoint();
      KeepAimOnPicture();
      // The recovery file holds the aim point the group is measured from.
      if (HitList.count > 0) KeepGroupForRecovery();
      break;
    case 'Z':
    case 'z':
    case '0':
      BringAimOnPictureIntoSight();
      ZeroCrosshairs();
      break;
    case kKeyEnter:
    case 'M':
    case 'm':
      MarkHitAt(Crosshair.x, Crosshair.y);
      break;
    case 'V':
    case 'v':
      ShowGroupAnalysis();
      RedrawTarget();
      break;
    case 'N':
    case 'n':
      // Must run before SetUpNextTarget, because the record is built from the current target's
      // hits, aim point and comments.
      FinishGroupInJournal();
      ShowGroupAnalysis();
      // Dropped while the group's analysis was shown: refused, the group has hits.
      TakeDroppedFiles();
      SetUpNextTarget();
      break;
    case kKeyEscape:
      quitRequested = true;
      break;
    default:
      ShowCommandSummary();
      break;
  }
}

void DispatchExtendedKey(std::uint8_t scanCode) {
  if (ShownPicture.shown && DispatchPictureExtendedKey(scanCode)) return;
  // A key missing from the table becomes '?', which no handler takes, so it ends in the command
  // summary.
  DispatchCommand(TranslateExtendedKey(scanCode));
}

void FollowMouse() {
  if (ShownPicture.shown ? TrackMouseOverPicture() : TrackMouse()) MarkHitAt(MouseX, MouseY);
}

}  // namespace

void SetUpNextTarget() {
  StartNewTarget();
  KeepAimOnPicture();
  ForgetUndoneMarks();
  StartJournalGroup();
  // Follows StartNewTarget because a picture is accepted only with a range above zero and no hits.
  TakeDroppedFiles();
  ShowJournalTrouble();
}

bool MoveCrosshairByKey(std::uint8_t key) {
  // A sixteenth of the screen: with maxX 639 the step is 640 / 16 = 40 pixels.
  const auto largeStepX = static_cast<std::int16_t>((ScreenGeometry.maxX + 1) / 16);
  const auto largeStepY = static_cast<std::int16_t>((ScreenGeometry.maxY + 1) / 16);
  switch (key) {
    case 'E':
    case 'e':
    case '8':
      MoveCrosshairY(-1);
      break;
    case 'X':
    case 'x':
    case '2':
      MoveCrosshairY(1);
      break;
    case 'S':
    case 's':
    case '4':
      MoveCrosshairX(-1);
      break;
    case 'D':
    case 'd':
    case '6':
      MoveCrosshairX(1);
      break;
    case 'R':
    case 'r':
    case '9':
      MoveCrosshairY(static_cast<std::int16_t>(-largeStepY));
      break;
    case 'C':
    case 'c':
    case '3':
      MoveCrosshairY(largeStepY);
      break;
    case 'A':
    case 'a':
    case '7':
      MoveCrosshairX(static_cast<std::int16_t>(-largeStepX));
      break;
    case 'F':
    case 'f':
    case '1':
      MoveCrosshairX(largeStepX);
      break;
    default:
      return false;
  }
  return true;
}

bool TrackMouse() {
  MousePoll();
  // The step is the distance to the mouse, so the line lands on it; an unmoved line is not erased
  // and redrawn.
  if (MouseY != Crosshair.y) TrackCrosshairY(static_cast<std::int16_t>(MouseY - Crosshair.y));
  if (MouseX != Crosshair.x) TrackCrosshairX(static_cast<std::int16_t>(MouseX - Crosshair.x));
  return MouseClicked();
}

void RunCommandLoop() {
  do {
    TakeDroppedFiles();
    WriteWaitingJournal();
    if (KeyPressed()) {
      const std::uint8_t key = ReadKey();
      // A zero announces an extended key, whose scan code is the next value read.
      if (key == 0)
        DispatchExtendedKey(ReadKey());
      else
        DispatchCommand(key);
    } else if (MousePresent) {
      FollowMouse();
    }
    FollowIntersectionWithLoupe();
  } while (!quitRequested);
}
