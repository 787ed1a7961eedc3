/*
 * Takes a finished run back to its starting state inside one process by assigning fresh records
 * over the global ones. The session file, the directory lock and the journal are dealt with first,
 * then the state of screen, group and picture, and the mouse and the machine last.
 */
#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/session_report.h"
#include "analysis/target_setup.h"
#include "journal/directory_lock.h"
#include "journal/hit_journal.h"
#include "mouse/mouse.h"
#include "picture/picture_display.h"
#include "picture_marking/picture_commands.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/machine_reset.h"
#include "screen/crosshair.h"
#include "screen/sprites.h"
#include "shell/picture_input.h"
#include "shell/screen_geometry.h"
#include "shell/shell.h"

void ResetProgram() {
  ForgetSessionFile();
  ReleaseWorkingDirectory();
  ResetJournal();
  // A fresh record restores its default member values, so a new field needs no line here, but a
  // new global record does.
  ScreenGeometry = ScreenGeometryRecord{};
  Calibration = CalibrationRecord{};
  TargetSetup = TargetSetupRecord{};
  HitList = HitListRecord{};
  GroupStats = GroupStatsRecord{};
  Crosshair = PixelPoint{};
  AimPoint = PixelPoint{};
  quitRequested = false;
  ShownPicture = ShownPictureRecord{};
  PictureHits = PictureHitRecord{};
  PictureDrag = PictureDragRecord{};
  GroupPicture = GroupPictureRecord{};
  picture::Display = picture::DisplayRecord{};
  // The sprites' memory goes back with the machine's heap.
  HorizontalLine = VerticalLine = HitMarker = AimMarker = nullptr;
  MouseClearState();
  ResetMachine();
}
