// Kept apart from the rest of the host: the X headers define names (None, Window, Status) that
// it uses.
#include "platform/host/window/window_surface.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <algorithm>
#include <vector>

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
struct SharedSurface {
  Display* display = nullptr;
  ::Window window = 0;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool mapped = false;    // the segment is in this process
  bool attached = false;  // and in the server
  GC whole = nullptr;     // for a single rectangle
  GC clipped = nullptr;   // clipped to a frame's rectangles
  SDL_Surface* surface = nullptr;
  std::vector<XRectangle> clip;
};
SharedSurface Shared;

bool gRefused = false;
int NoteRefusal(Display*, XErrorEvent*) {
  gRefused = true;
  return 0;
}

void FreeShared(bool lost) {
  SharedSurface& s = Shared;
  if (s.surface != nullptr) SDL_FreeSurface(s.surface);
  if (!lost) {
    if (s.attached) XShmDetach(s.display, &s.segment);
    if (s.whole != nullptr) XFreeGC(s.display, s.whole);
    if (s.clipped != nullptr) XFreeGC(s.display, s.clipped);
    if (s.attached) XSync(s.display, False);  // the server has let go before this side does
  }
  if (s.mapped) shmdt(s.segment.shmaddr);
  if (s.image != nullptr) {
    s.image->data = nullptr;  // the segment's, not Xlib's to free
    XDestroyImage(s.image);
  }
  s = SharedSurface{};
}

// The window's pixels in a segment shared with the X server, as a surface over it; nullptr
// where the server is not local or has no MIT-SHM, or the window's pixels are not 32 bits.
SDL_Surface* OpenShared(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) return nullptr;
  SharedSurface& s = Shared;
  s.display = wm.info.x11.display;
  s.window = wm.info.x11.window;
  XWindowAttributes attributes;
  if (!XShmQueryExtension(s.display) || !XGetWindowAttributes(s.display, s.window, &attributes))
    return nullptr;
  const Visual* v = attributes.visual;
  const Uint32 format = SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(v->red_mask),
                                                   static_cast<Uint32>(v->green_mask),
                                                   static_cast<Uint32>(v->blue_mask), 0);
  if (format == SDL_PIXELFORMAT_UNKNOWN) return nullptr;
  s.image = XShmCreateImage(s.display, attributes.visual, static_cast<unsigned>(attributes.depth),
                            ZPixmap, nullptr, &s.segment, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height));
  if (s.image == nullptr || s.image->bits_per_pixel != 32) return nullptr;
  // This user's alone: a server running as another (not root) refuses it, and SDL's surface
  // is used instead.
  const auto bytes =
      static_cast<std::size_t>(s.image->bytes_per_line) * static_cast<std::size_t>(s.image->height);
  s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (s.segment.shmid < 0) return nullptr;
  void* at = shmat(s.segment.shmid, nullptr, 0);
  // Gone once both sides have let go of it, however this process ends (Linux lets the server
  // attach it still).
  shmctl(s.segment.shmid, IPC_RMID, nullptr);
  if (at == reinterpret_cast<void*>(-1)) return nullptr;
  s.mapped = true;
  s.segment.shmaddr = s.image->data = static_cast<char*>(at);
  s.segment.readOnly = False;
  gRefused = false;
  XErrorHandler before = XSetErrorHandler(NoteRefusal);
  XShmAttach(s.display, &s.segment);
  XSync(s.display, False);
  XSetErrorHandler(before);
  if (gRefused) return nullptr;
  s.attached = true;
  XGCValues values{};
  values.graphics_exposures = False;
  s.whole = XCreateGC(s.display, s.window, GCGraphicsExposures, &values);
  s.clipped = XCreateGC(s.display, s.window, GCGraphicsExposures, &values);
  s.surface = SDL_CreateRGBSurfaceWithFormatFrom(s.image->data, s.image->width, s.image->height, 32,
                                                 s.image->bytes_per_line, format);
  return s.surface;
}

void SendShared(const SDL_Rect* rects, int count) {
  SharedSurface& s = Shared;
  const int width = s.image->width, height = s.image->height;
  int left = width, top = height, right = 0, bottom = 0;
  s.clip.clear();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r = rects[i];
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, width), y1 = std::min(r.y + r.h, height);
    if (x0 >= x1 || y0 >= y1) continue;
    s.clip.push_back(XRectangle{static_cast<short>(x0), static_cast<short>(y0),
                                static_cast<unsigned short>(x1 - x0),
                                static_cast<unsigned short>(y1 - y0)});
    left = std::min(left, x0);
    top = std::min(top, y0);
    right = std::max(right, x1);
    bottom = std::max(bottom, y1);
  }
  if (s.clip.empty()) return;
  GC gc = s.whole;
  if (s.clip.size() > 1) {
    gc = s.clipped;
    XSetClipRectangles(s.display, gc, 0, 0, s.clip.data(), static_cast<int>(s.clip.size()),
                       Unsorted);
  }
  XShmPutImage(s.display, s.window, gc, s.image, left, top, left, top,
               static_cast<unsigned>(right - left), static_cast<unsigned>(bottom - top), False);
  // Once the server has answered, it has read the segment.
  XSync(s.display, False);
}
#endif

}  // namespace

SDL_Surface* OpenWindowSurface(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  FreeShared(false);
  if (SDL_Surface* surface = OpenShared(window)) return surface;
  FreeShared(false);
#endif
  return SDL_GetWindowSurface(window);
}

void SendWindowSurface(SDL_Window* window, const SDL_Rect* rects, int count) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (Shared.surface != nullptr) {
    SendShared(rects, count);
    return;
  }
#endif
  SDL_UpdateWindowSurfaceRects(window, rects, count);
}

void CloseWindowSurface(bool lost) {
#if defined(SDL_VIDEO_DRIVER_X11)
  FreeShared(lost);
#else
  (void)lost;
#endif
}

void WarpWindowPointer(SDL_Window* window, int x, int y, bool alone) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_X11) {
    // SDL's warp waits for the server; this one goes ahead of the frame's pixels and is done
    // when the send's wait ends.
    XWarpPointer(wm.info.x11.display, 0, wm.info.x11.window, 0, 0, 0, 0, x, y);
    if (alone) XFlush(wm.info.x11.display);
    return;
  }
#endif
  SDL_WarpMouseInWindow(window, x, y);
}
