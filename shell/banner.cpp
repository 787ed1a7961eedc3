#include "platform/machine/console.h"
#include "platform/machine/dropped_files.h"
#include "shell/shell.h"

void ShowBanner() {
  ClrScr();
  WriteLn("Grupmark: Grupmark Software for DOS");
  WriteLn(" Version 1.00; released Sunday, 14-Nov-1993");
  WriteLn();
  WriteLn("         Touch any key to proceed...");
  // The key stays waiting: it becomes the first key of the next answer. A picture dropped
  // here waits for the start-up to take it.
  while (!KeyPressed() && !DroppedFileWaiting()) {
  }
}
