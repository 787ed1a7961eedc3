#include "platform/console.h"
#include "shell/graphics_startup.h"
#include "shell/shell.h"

void WaitAnyKey() {
  GotoXY(1, ScreenGeometry.promptRow);
  Write("Touch any key...");
  while (!KeyPressed()) {
  }
  // An extended key is two codes; both go, so nothing of it reaches the command loop.
  if (ReadKey() == 0) ReadKey();
}

void ShortBeep() {
  Sound(440);
  Delay(10);
  NoSound();
}
