/*
 * Acts as a second X client that drives a program's window and times what is drawn. ClientOpen
 * connects and subscribes to the whole screen's damage, ClientAwaitWindow finds and focuses the
 * window, and the key and motion calls send fake input through XTEST and return the time of
 * sending. ClientFrames turns damage reports into frames stamped on the same monotonic clock, so
 * the times can be subtracted. ClientMotion needs the window's origin, so ClientAwaitWindow must
 * succeed first.
 */
#include "bench/display_client.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <climits>

#include "platform/host/clock.h"

struct DisplayClient {
  Display* display = nullptr;
  int damageEvents = 0;  // the DAMAGE extension's first event code
  ::Window window = 0;
  int originX = 0, originY = 0;  // the window's place on the screen
  std::vector<SeenFrame> frames;
};

// On failure returns null with the reason filled in and the connection closed; otherwise the
// caller owns the client and ends it with ClientClose.
DisplayClient* ClientOpen(const std::string& display, std::string& reason) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    reason = "cannot connect to " + display;
    return nullptr;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
    reason = "the display has no XTEST";
    XCloseDisplay(d);
    return nullptr;
  }
  int damageEvents = 0;
  if (!XDamageQueryExtension(d, &damageEvents, &error)) {
    reason = "the display has no DAMAGE";
    XCloseDisplay(d);
    return nullptr;
  }
  auto* client = new DisplayClient;
  client->display = d;
  client->damageEvents = damageEvents;
  // The whole screen's damage: a window's drawing from its first frame on, the start-up's too.
  XDamageCreate(d, DefaultRootWindow(d), XDamageReportRawRectangles);
  // Waits until the server has handled the subscription, so that drawing after the return is
  // reported.
  XSync(d, False);
  return client;
}

void ClientClose(DisplayClient* client) {
  if (client == nullptr) return;
  XCloseDisplay(client->display);
  delete client;
}

namespace {

long WindowPid(Display* d, ::Window w, Atom pidAtom) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  // Xlib hands back 32-bit property items as longs, even where a long has 64 bits, hence the cast
  // below. A window without the property gives -1.
  if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                         &data) == Success &&
      data != nullptr && format == 32 && items == 1)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data != nullptr) XFree(data);
  return pid;
}

void Pause(double seconds) {
  // Only for pauses under one second: the seconds field stays 0, and nanosleep rejects 1e9
  // nanoseconds or more.
  timespec pause{0, static_cast<long>(seconds * 1e9)};
  nanosleep(&pause, nullptr);
}

}  // namespace

unsigned long ClientAwaitWindow(DisplayClient& client, pid_t pid, double limitS) {
  Display* d = client.display;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  ::Window found = 0;
  // Only the pauses count towards the limit, so the real wait is somewhat longer; a limit of 1
  // makes about 50 tries.
  for (double waited = 0; found == 0 && waited < limitS; waited += 0.02) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        // The window must be viewable, because XSetInputFocus fails on one that is not.
        if (WindowPid(d, children[i], pidAtom) == pid && XGetWindowAttributes(d, children[i], &a) &&
            a.map_state == IsViewable)
          found = children[i];
      }
      if (children != nullptr) XFree(children);
    }
    if (found == 0) Pause(0.02);
  }
  if (found == 0) return 0;
  client.window = found;
  ::Window child = 0;
  XTranslateCoordinates(d, found, DefaultRootWindow(d), 0, 0, &client.originX, &client.originY,
                        &child);
  XRaiseWindow(d, found);
  XSetInputFocus(d, found, RevertToPointerRoot, CurrentTime);
  XSync(d, False);
  return found;
}

long long ClientKey(DisplayClient& client, const char* keysym, bool press) {
  Display* d = client.display;
  const KeySym sym = XStringToKeysym(keysym);
  const KeyCode code = XKeysymToKeycode(d, sym);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  // For "V" on a key whose plain symbol is v, Shift is needed. It goes down before the key and up
  // after it, so a press needs its matching release or Shift stays held.
  const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
  if (shifted && press) XTestFakeKeyEvent(d, shift, True, CurrentTime);
  XTestFakeKeyEvent(d, code, press ? True : False, CurrentTime);
  if (shifted && !press) XTestFakeKeyEvent(d, shift, False, CurrentTime);
  // Taken before the flush, so that delivery to the server counts in the latency.
  const long long sent = MonotonicNs();
  XFlush(d);
  return sent;
}

long long ClientMotion(DisplayClient& client, int x, int y) {
  Display* d = client.display;
  XTestFakeMotionEvent(d, DefaultScreen(d), client.originX + x, client.originY + y, CurrentTime);
  const long long sent = MonotonicNs();
  XFlush(d);
  return sent;
}

std::vector<SeenFrame> ClientFrames(DisplayClient& client, long long untilNs) {
  Display* d = client.display;
  for (;;) {
    const long long now = MonotonicNs();
    // Whatever Xlib has read already was stamped when it was read; the rest as it comes.
    while (XEventsQueued(d, QueuedAlready) > 0) {
      XEvent event;
      XNextEvent(d, &event);
      if (event.type != client.damageEvents + XDamageNotify) continue;
      // A request's damage comes box by box, each but the last saying more follow.
      if (reinterpret_cast<const XDamageNotifyEvent&>(event).more) continue;
      client.frames.push_back(SeenFrame{now});
    }
    if (now >= untilNs) break;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    // Rounded up to whole milliseconds, so 1 ns left waits 1 ms instead of spinning with a zero
    // timeout.
    const long long waitMs = std::min<long long>((untilNs - now + 999999) / 1000000, INT_MAX);
    // Events read here are stamped at the top of the loop with a fresh time.
    if (poll(&fd, 1, static_cast<int>(waitMs)) > 0) XEventsQueued(d, QueuedAfterReading);
  }
  std::vector<SeenFrame> frames;
  // Leaves the client's list empty, so a frame is returned only once.
  frames.swap(client.frames);
  return frames;
}
