/*
 * Starts each target: it asks for the range and comments, turns the range into a length and an
 * angular unit, and puts aim point, crosshair and mouse at the screen centre. The previous group
 * is reported first, because its range, comments and statistics are overwritten afterwards.
 */
#include "analysis/target_setup.h"

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/session_report.h"
#include "mouse/mouse.h"
#include "platform/machine/console.h"
#include "platform/machine/graph.h"
#include "platform/machine/number_forms.h"
#include "platform/machine/runtime.h"
#include "platform/machine/text_file.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"

TargetSetupRecord TargetSetup;

std::string FormatLengthAndMoa(double length) {
  return FormatFixed(length, 7, 2) + ";" + FormatFixed(length / TargetSetup.moaSize, 7, 2);
}

void StartNewTarget() {
  if (HitList.count > 1) WriteSessionReport();
  ClearDevice();
  GotoXY(1, 1);
  TargetSetup.range = 0;
  // A range that is not a number is asked again rather than taken as the zero that ends the run.
  TargetSetup.range =
      AskReal(std::string("Enter the range for this target in ") +
              (Calibration.system == Metric ? "metres" : "yards") + " (or zero to exit): ");
  if (!(TargetSetup.range > 0)) {
    WaitAnyKey();
    Halt(0);
  }
  // Kept before the conversion, since range itself changes unit here and again in the report.
  TargetSetup.typedRange = TargetSetup.range;
  TargetSetup.range *= LengthUnitsPerRangeUnit();
  TargetSetup.comments = "NoComments";
  WriteLn("Name and/or other comments (up to 79 characters):");
  std::string typed = ConsoleReadString(kMaxComments);
  IOResult();
  ConsoleReadLn();
  if (!typed.empty()) TargetSetup.comments = typed;
  // At 100 metres the range is 100000 mm and this gives about 29.09 mm, so a length of 58.18
  // prints as 2.00 minutes.
  TargetSetup.moaSize = TargetSetup.range / kMoaDivisor;
  ResetGroup();
  AimPoint = PixelPoint{ScreenGeometry.centerX, ScreenGeometry.centerY};
  Crosshair = AimPoint;
  MouseMoveTo(ScreenGeometry.centerX, ScreenGeometry.centerY);
  RedrawTarget();
}
