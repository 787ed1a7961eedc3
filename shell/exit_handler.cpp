#include "analysis/session_report.h"
#include "platform/console.h"
#include "platform/graph.h"
#include "platform/runtime.h"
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
  WriteLn("Thank you for using the Grupmark!");
}
