#include "analysis/session_report.h"
#include "journal/hit_journal.h"
#include "platform/machine/console.h"
#include "platform/machine/graph.h"
#include "platform/machine/runtime.h"
#include "shell/journal_steps.h"
#include "shell/shell.h"

namespace {
ExitProcedure gPreviousExitProc = nullptr;
}

void InstallExitHandler() {
  gPreviousExitProc = ExitProc;
  ExitProc = ExitHandler;
}

void ExitHandler() {
  ExitProc = gPreviousExitProc;
  CloseGraph();
  CloseSessionFile();
  // Ctrl-Break, a closed window, a signal or a run-time error: the group in work is kept.
  JournalUnfinishedGroup(GroupRecord());
  WriteLn("Thank you for using the Grupmark!");
}
