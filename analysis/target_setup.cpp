#include "analysis/target_setup.h"

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/session_report.h"
#include "mouse/mouse.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runtime.h"
#include "platform/text_file.h"
#include "screen/crosshair.h"
#include "screen/sprites.h"
#include "shell/graphics_startup.h"
#include "shell/shell.h"

TargetSetupRecord TargetSetup;

namespace {

// A range that is not a number is asked again rather than taken as the zero that ends the run.
double AskRange() {
  for (;;) {
    Write("Enter the range for this target in ");
    Write(Calibration.system == Metric ? "metres" : "yards");
    Write(" (or zero to exit): ");
    double answer = ConsoleReadReal();
    bool rejected = IOResult() != 0;
    ConsoleReadLn();
    if (!rejected) return answer;
    ShortBeep();
  }
}

}  // namespace

void StartNewTarget() {
  if (HitList.count > 1) WriteSessionReport();
  ClearDevice();
  GotoXY(1, 1);
  TargetSetup.range = 0;
  TargetSetup.range = AskRange();
  if (!(TargetSetup.range > 0)) {
    WaitAnyKey();
    Halt(0);
  }
  TargetSetup.range *= Calibration.system == Metric ? 1000 : 36;
  TargetSetup.comments = "NoComments";
  WriteLn("Name and/or other comments (up to 79 characters):");
  std::string typed = ConsoleReadString(kMaxComments);
  IOResult();
  ConsoleReadLn();
  if (!typed.empty()) TargetSetup.comments = typed;
  TargetSetup.moaSize = TargetSetup.range / kMoaDivisor;
  ResetGroup();
  AimPoint = PixelPoint{ScreenGeometry.centerX, ScreenGeometry.centerY};
  Crosshair = AimPoint;
  MouseMoveTo(ScreenGeometry.centerX, ScreenGeometry.centerY);
  RedrawTarget();
}
