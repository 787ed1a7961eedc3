// The start-up order and the end of the run.
#include <cstdio>
#include <string>

#include "analysis/analysis_display.h"
#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/session_report.h"
#include "analysis/target_setup.h"
#include "common/file_replacement.h"
#include "journal/directory_lock.h"
#include "journal/hit_journal.h"
#include "journal/unfinished_group.h"
#include "mouse/mouse.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/platform.h"
#include "platform/machine/runtime.h"
#include "shell/graphics_startup.h"
#include "shell/journal_steps.h"
#include "shell/picture_input.h"
#include "shell/shell.h"

namespace {

ExitProcedure gBeforeLock = nullptr;

// The last link of the exit-handler chain: a lock file goes once everything is written.
void ReleaseLockAtExit() {
  ExitProc = gBeforeLock;
  ReleaseWorkingDirectory();
}

}  // namespace

void RunProgram() {
  // Before anything else: a second instance in the directory would tear the files of the first,
  // and one that cannot tell does not run.
  const std::string refused = LockWorkingDirectory();
  if (!refused.empty()) {
    std::fputs(refused.c_str(), stderr);
    Halt(5);
  }
  gBeforeLock = ExitProc;
  ExitProc = ReleaseLockAtExit;
  // The window keeps the size at which the screen was measured with a ruler.
  MachineConfig.calibratedScale = ReadCalibratedScale();
  PlatformStart();
  // What a killed run left: its temporaries, and the hits of the group it was marking.
  common::RemoveLeftoverTemporaries(".", 0);
  StartJournal();
  RecoverWaitingGroups();
  MouseInit();
  ShowBanner();
  StartGraphics();
  // What was dropped during the calibration's questions is taken for the first target.
  SetUpNextTarget();
  ShowCommandSummary();
  MouseReset();
  RunCommandLoop();
  // The last group goes into the journal, a group of one hit too, finished from Escape on.
  FinishGroupInJournal();
  const bool reported = HitList.count > 1;
  if (reported) ShowGroupAnalysis();
  if (reported) WriteSessionReport();
  Halt(0);
}
