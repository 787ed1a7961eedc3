// The SDL2 window: the screen scaled by a whole factor, the keyboard and the mouse.
#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "picture/picture_display.h"
#include "platform/host/clock.h"
#include "platform/host/compositor/window_picture.h"
#include "platform/host/host_options.h"
#include "platform/host/host_private.h"
#include "platform/host/screenshot.h"
#include "platform/host/window/display_loss.h"
#include "platform/host/window/latency_probe.h"
#include "platform/host/window/quiet_output.h"
#include "platform/host/window/window_keys.h"
#include "platform/host/window/window_scale.h"
#include "platform/host/window/window_state.h"
#include "platform/host/window/window_surface.h"
#include "platform/machine/dropped_files.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse_driver.h"
#include "platform/machine/runtime.h"
#include "platform/machine/text_render.h"
#include "platform/machine/video.h"

WindowState Win;

namespace {

// The command line's scale, else the calibration's when it fits, else the largest that fits.
// A scale asked for that does not fit ends the run with code 2, before the title.
int ChooseScale(const MachineConfigRecord& config) {
  SDL_Rect usable{};
  const int fit =
      SDL_GetDisplayUsableBounds(0, &usable) != 0 ? 1 : LargestFittingScale(usable.w, usable.h);
  const WindowScaleChoice choice =
      ChooseWindowScale(fit, HostOptions.windowScale, config.calibratedScale);
  std::fputs(choice.message.c_str(), stderr);
  if (choice.refused) {
    WindowShutdown();
    Halt(2);
  }
  return choice.scale;
}

// Only these show a window to a user; SDL's others (dummy, offscreen, evdev, KMS/DRM, ...) count
// as no display, and the terminal is the screen.
bool ShowsAWindow(const char* driver) {
  return driver != nullptr &&
         (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "wayland") == 0);
}

// Opens the window at Win.scale and its surface.
bool OpenWindow() {
  Win.window = SDL_CreateWindow("Grupmark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kWindowBaseWidth * Win.scale, kWindowBaseHeight * Win.scale,
                                SDL_WINDOW_SHOWN);
  // The window's own surface, not an accelerated renderer: no OpenGL stack in memory, only
  // the changed rectangle is scaled and sent, and presenting never waits for a vertical sync.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (Win.window != nullptr) Win.surface = OpenWindowSurface(Win.window);
  if (Win.surface == nullptr) return false;
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  return true;
}

// Host pointer position in the window to a pixel of the driver's space.
void PointerMoved(int x, int y) {
  const int k = Win.scale;
  if (GraphicsFramebufferReady()) {
    MouseHardwareMoved(
        static_cast<int>(static_cast<long long>(x) * Video.width / (kWindowBaseWidth * k)),
        static_cast<int>(static_cast<long long>(y) * Video.height / (kWindowBaseHeight * k)));
  } else {
    // The driver's text space is 640 x 200 over the 640 x 400 letterboxed screen.
    MouseHardwareMoved(x / k, (y / k - kTextTop) / 2);
  }
}

std::uint16_t ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 0;
  }
}

void KeyPressed(const SDL_KeyboardEvent& key) {
  const auto modifiers = static_cast<SDL_Keymod>(key.keysym.mod);
  Win.dropText = KeySuppressesText(modifiers);
  const KeyTranslation translation = TranslateKey(key.keysym.sym, modifiers);
  if (translation.kind == KeyDelivery::PrintScreen) {
    if (key.repeat == 0) SaveNextScreenshot();
    return;
  }
  DeliverKey(translation);
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      RaiseBreak();
      break;
    case SDL_KEYDOWN:
      ProbeInputTaken(ProbeInput::Key, event.key.keysym.sym);
      KeyPressed(event.key);
      break;
    case SDL_KEYUP:
      Win.dropText = false;
      break;
    case SDL_TEXTINPUT:
      if (Win.dropText) break;
      for (std::uint8_t code : TextInputCodes(event.text.text)) PushKey(code);
      break;
    case SDL_MOUSEMOTION: {
      const int x = MouseDriver.x, y = MouseDriver.y;
      if (Win.placePointer) {
        // The motion started where the pointer was before the keys placed the driver: it moves
        // on from where they put it, and the pointer goes there.
        Win.placeX =
            std::clamp(Win.placeX + event.motion.xrel, 0, kWindowBaseWidth * Win.scale - 1);
        Win.placeY =
            std::clamp(Win.placeY + event.motion.yrel, 0, kWindowBaseHeight * Win.scale - 1);
        PlaceHostPointer();
        PointerMoved(Win.placeX, Win.placeY);
        if (MouseDriver.x != x || MouseDriver.y != y) ProbeInputTaken(ProbeInput::Motion, 0);
        break;
      }
      PointerMoved(event.motion.x, event.motion.y);
      if (MouseDriver.x != x || MouseDriver.y != y) ProbeInputTaken(ProbeInput::Motion, 0);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::uint16_t bit = ButtonBit(event.button.button);
      if (bit == 0) break;
      if (event.type == SDL_MOUSEBUTTONDOWN)
        Win.buttons = static_cast<std::uint16_t>(Win.buttons | bit);
      else
        Win.buttons = static_cast<std::uint16_t>(Win.buttons & ~bit);
      if (Win.placePointer)
        PlaceHostPointer();  // the driver's position holds, not the pointer's before it was placed
      else
        PointerMoved(event.button.x, event.button.y);
      MouseHardwareButtons(Win.buttons);
      if (event.type == SDL_MOUSEBUTTONDOWN) ProbeInputTaken(ProbeInput::Button, 0);
      break;
    }
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) {
        QueueDroppedFile(event.drop.file);
        SDL_free(event.drop.file);
      }
      break;
    case SDL_MOUSEWHEEL:
      // Over a picture the wheel zooms, as + and - do.
      if (picture::Display.picture != nullptr && event.wheel.y != 0)
        PushKey(event.wheel.y > 0 ? '+' : '-');
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Win.surface = OpenWindowSurface(Win.window);  // the old one is gone
        Win.copyAll = Win.surface != nullptr;
      } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 event.window.event == SDL_WINDOWEVENT_RESTORED) {
        Win.copyAll = true;
      }
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// How long a display named in the environment that does not take the window yet (a server
// that is starting, or slow under load) is tried again, and the pause between tries.
constexpr long long kWindowTriesNs = 5'000'000'000;
constexpr long kWindowPauseNs = 250'000'000;

enum class WindowTry { Opened, NoDisplay, Failed };

WindowTry TryWindow(MachineConfigRecord& config, std::string& why) {
  int quiet = SilenceStandardError();
  const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
  RestoreStandardError(quiet);
  if (!started) {
    why = SDL_GetError();
    return WindowTry::Failed;
  }
  Win.videoStarted = true;
  if (!ShowsAWindow(SDL_GetCurrentVideoDriver())) {
    // A driver asked for by name is what the user wants; one SDL fell back to is not.
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    WindowShutdown();
    if (asked != nullptr && *asked != '\0') return WindowTry::NoDisplay;
    why = "the display does not answer";
    return WindowTry::Failed;
  }
  WatchForLostDisplay();
  Win.scale = ChooseScale(config);
  quiet = SilenceStandardError();
  const bool opened = OpenWindow();
  RestoreStandardError(quiet);
  if (!opened) {
    why = SDL_GetError();
    WindowShutdown();
    return WindowTry::Failed;
  }
  return WindowTry::Opened;
}

bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

bool WindowStart(MachineConfigRecord& config) {
  if (Win.window != nullptr) return true;
  // The run time has its own SIGINT, SIGTERM and SIGHUP handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // What SDL and the libraries behind it say while they look for a display and a sound card
  // (no display, no XDG_RUNTIME_DIR, no card) is not for the user.
  SilenceSdlLog();
  const long long deadline = MonotonicNs() + kWindowTriesNs;
  for (int attempt = 1;; ++attempt) {
    std::string why;
    const WindowTry result = TryWindow(config, why);
    if (result == WindowTry::NoDisplay) return false;
    if (result == WindowTry::Opened) break;
    // With no display named, the terminal is the screen, as the user meant.
    if (!DisplayNamed()) return false;
    if (MonotonicNs() >= deadline || BreakPending()) {
      std::fprintf(stderr, "grupmark: no window (%s); the terminal is the screen.\n", why.c_str());
      std::fflush(stderr);
      return false;
    }
    if (attempt == 1) {
      std::fprintf(stderr, "grupmark: no window yet (%s); trying again.\n", why.c_str());
      std::fflush(stderr);
    }
    struct timespec pause {
      0, kWindowPauseNs
    };
    nanosleep(&pause, nullptr);
  }
  Win.connection = DisplayConnection(Win.window);
  ForgetShownFrame();
  WatchPictureLoading();
  Video.changed = true;
  config.adapter = Adapter::Vga;
  config.mouseVector = MouseVector::Driver;
  config.mouseResetAnswer = 0xFFFF;
  config.displayScale = Win.scale;
  return true;
}

namespace {

// Handles the events in SDL's queue without asking the display server for more; true when
// they gave the program something to do: a key, the mouse driver moved or a button changed,
// Ctrl-Break, or the window to be drawn again. A key's release, a focus change or a motion
// within one screen pixel do not end a wait. The driver's state is read between polls: a press
// and its release handled in one poll would never be seen as a click, so each button change
// waits for the next poll.
bool TakeEvents() {
  const int x = MouseDriver.x, y = MouseDriver.y;
  SDL_Event event;
  bool button = false, dropped = false;
  while (!button && SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    HandleEvent(event);
    button = event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP;
    dropped = dropped || event.type == SDL_DROPFILE;
  }
  return button || dropped || !KeyBufferEmpty() || MouseDriver.x != x || MouseDriver.y != y ||
         BreakPending() || Win.copyAll;
}

// Waits up to timeoutMs (negative: without limit) for the display server, Ctrl-Break or a
// wake-up (WakeHostWait, which sets woken); true when the display server has something to read.
bool WaitForHost(int timeoutMs, bool& woken) {
  if (Win.connection < 0) {
    // No descriptor to wait on: SDL's own wait, short enough to notice Ctrl-Break.
    SDL_WaitEventTimeout(nullptr, timeoutMs < 0 || timeoutMs > 50 ? 50 : timeoutMs);
    woken = true;
    return true;
  }
  pollfd fds[2] = {{Win.connection, POLLIN, 0}, {HostWakeDescriptor(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  const int ready = poll(fds, count, count == 1 && timeoutMs < 0 ? 50 : timeoutMs);
  woken = count == 2 && fds[1].revents != 0;
  if (woken) DrainHostWake();
  return ready > 0 && fds[0].revents != 0;
}

int MillisecondsUntil(long long dueNs, long long nowNs) {
  if (dueNs == LLONG_MAX) return -1;
  if (dueNs <= nowNs) return 0;
  return static_cast<int>(std::min<long long>((dueNs - nowNs + 999999) / 1000000, INT_MAX));
}

}  // namespace

void WindowPoll(int waitMs) {
  if (Win.window == nullptr) return;
  if (TakeEvents()) return;  // left by a button change
  SDL_PumpEvents();
  if (TakeEvents() || waitMs == 0) return;
  // The program waits: one pump per wake-up, the wait going on through events that give it
  // nothing to do, and the audio device's close when it is due. A placement that no frame
  // carried goes now.
  if (Win.placePointer) PlaceHostPointer();
  const long long end = waitMs < 0 ? LLONG_MAX : MonotonicNs() + waitMs * 1000000LL;
  for (;;) {
    const long long now = MonotonicNs();
    CloseIdleWindowAudio(now);
    if (now >= end) return;
    long long due = end;
    if (AudioCloseDueNs() != 0) due = std::min(due, AudioCloseDueNs());
    bool woken = false;
    const bool fromHost = WaitForHost(MillisecondsUntil(due, now), woken);
    if (woken) LetGoOfUnreadPictureCopies();
    if (!fromHost) {
      if (BreakPending()) return;
      continue;
    }
    SDL_PumpEvents();
    if (TakeEvents()) return;
  }
}

void WindowMousePlaced(int x, int y) {
  if (Win.window == nullptr || (SDL_GetWindowFlags(Win.window) & SDL_WINDOW_INPUT_FOCUS) == 0)
    return;
  const int k = Win.scale;
  long long wx = 0, wy = 0;
  if (GraphicsFramebufferReady()) {
    // The centre of the framebuffer pixel, in window pixels.
    wx = (2LL * x + 1) * kWindowBaseWidth * k / (2LL * Video.width);
    wy = (2LL * y + 1) * kWindowBaseHeight * k / (2LL * Video.height);
  } else {
    wx = static_cast<long long>(x) * k + k / 2;
    wy = (kTextTop + 2LL * y + 1) * k;  // a text-space row is two screen rows
  }
  Win.placeX = static_cast<int>(wx);
  Win.placeY = static_cast<int>(wy);
  Win.placePointer = true;
}

void PlaceHostPointer(bool withFrame) {
  Win.placePointer = false;
  WarpWindowPointer(Win.window, Win.placeX, Win.placeY, !withFrame);
}

void WindowShutdown() {
  const int quiet = SilenceStandardError();
  CloseWindowAudio();
  ForgetPictureFrame();
  CloseWindowSurface(DisplayLost());
  Win.surface = nullptr;
  Win.connection = -1;
  if (DisplayLost()) {
    // Every call that reaches the X server would wait for ever or fail again.
    Win.window = nullptr;
    Win.videoStarted = false;
    RestoreStandardError(quiet);
    return;
  }
  if (Win.window != nullptr) {
    SDL_StopTextInput();
    SDL_DestroyWindow(Win.window);
  }
  Win.window = nullptr;
  if (Win.videoStarted) SDL_Quit();
  Win.videoStarted = false;
  RestoreStandardError(quiet);
}
