#include "platform/host/window/display_loss.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/machine/runtime.h"

namespace {

bool gLost = false;

// Xlib calls this inside the call that found the connection gone, and ends the process if it
// returns; so it never returns.
int OnLostDisplay(Display*) {
  gLost = true;
  RaiseBreak();
  CheckBreak();
  // Already on the way out when the connection went: finish that way, without X.
  std::fflush(stdout);
  std::_Exit(ExitCode);
}

}  // namespace

void WatchForLostDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && SDL_strcmp(driver, "x11") == 0) XSetIOErrorHandler(OnLostDisplay);
}

bool DisplayLost() {
  return gLost;
}
