// The display server's descriptor of the window, kept apart: the X headers that tell it define
// names (None, Window) that the rest of the host uses.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/host/window/window_state.h"

int DisplayConnection(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (wm.subsystem == SDL_SYSWM_X11) return ConnectionNumber(wm.info.x11.display);
#endif
  return -1;
}
