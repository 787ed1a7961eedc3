// The start-up order and the end of the run.
#include "analysis/analysis_display.h"
#include "analysis/hit_recording.h"
#include "analysis/session_report.h"
#include "analysis/target_setup.h"
#include "mouse/mouse.h"
#include "platform/machine/platform.h"
#include "platform/machine/runtime.h"
#include "shell/graphics_startup.h"
#include "shell/shell.h"

void RunProgram() {
  PlatformStart();
  MouseInit();
  ShowBanner();
  StartGraphics();
  StartNewTarget();
  ShowCommandSummary();
  MouseReset();
  RunCommandLoop();
  if (HitList.count > 1) {
    ShowAnalysis();
    WriteSessionReport();
  }
  Halt(0);
}
