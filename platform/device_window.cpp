// The SDL2 window: the screen scaled by a whole factor, keys, mouse and the speaker's tone.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/device.h"
#include "platform/key_translation.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/screenshot.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTextTop = (kScreenHeight - kTextPixelHeight) / 2;  // text mode is letterboxed

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // the window's own, the screen scaled up
  SDL_Surface* frame = nullptr;    // the screen at its own size, in the surface's format
  int scale = 1;
  std::vector<std::uint8_t> textIndices;   // the text screen as colour indices
  std::vector<std::uint8_t> shownPixels;   // the graphics pixels in the frame
  std::vector<std::uint8_t> dirtyColumns;  // of a band of rows, while finding changes
  // What the frame holds, to convert all of it when the mode changes.
  bool shownGraphics = false;
  int shownWidth = -1, shownHeight = -1;
  bool copyAll = false;           // the window surface lost its picture or was made anew
  std::vector<SDL_Rect> changed;  // of the frame, for the next present
  std::vector<SDL_Rect> sent;     // of the window surface
  bool placePointer = false;      // a pointer placement waits for the next poll
  int placeX = 0, placeY = 0;     // in window pixels
  std::uint16_t buttons = 0;
  bool dropText = false;  // the key press just translated was made with Ctrl or left Alt
  bool videoStarted = false, audioStarted = false;
  SDL_AudioDeviceID audio = 0;
  int audioRate = 0;
};
WindowState Win;

// The latency probe: input events taken since the last present.
enum class ProbeKind { Key, Motion, Button };
struct ProbeEvent {
  ProbeKind kind;
  int code;
  long long takenNs;
};
struct ProbeState {
  std::FILE* file = nullptr;
  int presents = 0;
  std::vector<ProbeEvent> pending;
};
ProbeState Probe;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void ProbeTaken(ProbeKind kind, int code) {
  if (Probe.file != nullptr) Probe.pending.push_back(ProbeEvent{kind, code, MonotonicNs()});
}

void ProbeFrame(long long startNs, long long beforeNs, long long afterNs, int pixels,
                int rectangles) {
  if (Probe.file == nullptr) return;
  if (++Probe.presents <= 16)
    std::fprintf(Probe.file, "present %d %lld\n", Probe.presents, beforeNs);
  static const char* const kNames[] = {"key", "motion", "button"};
  for (const ProbeEvent& e : Probe.pending)
    std::fprintf(Probe.file, "event %s %d %lld %lld %lld %d %d\n", kNames[static_cast<int>(e.kind)],
                 e.code, beforeNs - e.takenNs, beforeNs - std::max(startNs, e.takenNs),
                 afterNs - beforeNs, pixels, rectangles);
  Probe.pending.clear();
  std::fflush(Probe.file);
}

std::atomic<unsigned> ToneHertz{0};
double TonePhase = 0;  // audio thread only

void FillTone(void*, Uint8* stream, int length) {
  auto* out = reinterpret_cast<Sint16*>(stream);
  const int samples = length / static_cast<int>(sizeof(Sint16));
  const unsigned hertz = ToneHertz.load(std::memory_order_relaxed);
  const int rate = Win.audioRate;
  if (hertz == 0 || rate <= 0 || hertz >= static_cast<unsigned>(rate) / 2) {
    for (int i = 0; i < samples; ++i) out[i] = 0;
    TonePhase = 0;
    return;
  }
  const double step = static_cast<double>(hertz) / rate;
  for (int i = 0; i < samples; ++i) {
    out[i] = TonePhase < 0.5 ? Sint16{3000} : Sint16{-3000};
    TonePhase += step;
    if (TonePhase >= 1) TonePhase -= 1;
  }
}

void OpenAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  Win.audioStarted = true;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = FillTone;
  SDL_AudioSpec got{};
  Win.audioRate = want.freq;
  Win.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (Win.audio == 0) return;
  Win.audioRate = got.freq;
  SDL_PauseAudioDevice(Win.audio, 0);
}

int ChooseScale() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  const int fit = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
  return fit < 1 ? 1 : fit;
}

// A frame of the given size in the window surface's format; false when none can be made.
bool EnsureFrame(int width, int height) {
  if (Win.frame != nullptr && Win.frame->w == width && Win.frame->h == height) return true;
  if (Win.frame != nullptr) SDL_FreeSurface(Win.frame);
  const Uint32 format = Win.surface->format->BytesPerPixel == 4
                            ? Win.surface->format->format
                            : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
  Win.frame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
  if (Win.frame == nullptr) return false;
  SDL_SetSurfaceBlendMode(Win.frame, SDL_BLENDMODE_NONE);
  SDL_FillRect(Win.frame, nullptr, SDL_MapRGB(Win.frame->format, 0, 0, 0));
  return true;
}

std::uint32_t* FrameRow(int y) {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(Win.frame->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * Win.frame->pitch);
}

Uint32 FrameColor(std::uint32_t rgb) {
  return SDL_MapRGB(Win.frame->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                    static_cast<Uint8>(rgb));
}

// The graphics framebuffer's size when it is a usable one.
bool GraphicsShown() {
  return Video.graphics && Video.width > 0 && Video.height > 0 &&
         Video.pixels.size() >= static_cast<std::size_t>(Video.width) * Video.height;
}

// Rows top..bottom of the framebuffer against what the frame shows, in bands of 8 rows and
// columns of 8 pixels: runs of changed columns of a band become rectangles in Win.changed,
// joined with the one above of the same width. A line across and a line down so stay thin.
void FindChanges(int top, int bottom) {
  constexpr int kTile = 8;  // the bytes of a std::uint64_t
  constexpr std::size_t kMaxRectangles = 64;
  const int width = Video.width, columns = (width + kTile - 1) / kTile;
  const std::uint8_t* now = Video.pixels.data();
  const std::uint8_t* shown = Win.shownPixels.data();
  Win.changed.clear();
  Win.dirtyColumns.resize(static_cast<std::size_t>(columns));
  for (int first = top; first <= bottom;) {
    const int last = std::min(bottom, (first / kTile + 1) * kTile - 1);
    std::fill(Win.dirtyColumns.begin(), Win.dirtyColumns.end(), std::uint8_t{0});
    bool any = false;
    for (int y = first; y <= last; ++y) {
      const std::uint8_t* a = now + static_cast<std::size_t>(y) * width;
      const std::uint8_t* b = shown + static_cast<std::size_t>(y) * width;
      if (std::memcmp(a, b, static_cast<std::size_t>(width)) == 0) continue;
      any = true;
      int c = 0;
      for (std::uint64_t u = 0, v = 0; (c + 1) * kTile <= width; ++c) {
        std::memcpy(&u, a + c * kTile, sizeof u);
        std::memcpy(&v, b + c * kTile, sizeof v);
        if (u != v) Win.dirtyColumns[c] = 1;
      }
      if (c < columns && !std::equal(a + c * kTile, a + width, b + c * kTile))
        Win.dirtyColumns[c] = 1;
    }
    for (int c = 0; any && c < columns;) {
      if (Win.dirtyColumns[c] == 0) {
        ++c;
        continue;
      }
      const int from = c;
      while (c < columns && Win.dirtyColumns[c] != 0) ++c;
      const SDL_Rect run{from * kTile, first, std::min(c * kTile, width) - from * kTile,
                         last - first + 1};
      bool joined = false;
      for (SDL_Rect& above : Win.changed) {
        if (above.x == run.x && above.w == run.w && above.y + above.h == first) {
          above.h += run.h;
          joined = true;
          break;
        }
      }
      if (!joined) Win.changed.push_back(run);
    }
    first = last + 1;
  }
  if (Win.changed.size() > kMaxRectangles) {
    SDL_Rect all = Win.changed.front();
    for (const SDL_Rect& rect : Win.changed) SDL_UnionRect(&all, &rect, &all);
    Win.changed.assign(1, all);
  }
}

// Converts what changed of the screen into Win.frame, its rectangles into Win.changed; false
// when there is nothing to show it with.
bool ConvertScreen() {
  const bool graphics = GraphicsShown();
  const int width = graphics ? Video.width : kScreenWidth;
  const int height = graphics ? Video.height : kScreenHeight;
  if (!EnsureFrame(width, height)) return false;
  const bool whole =
      graphics != Win.shownGraphics || width != Win.shownWidth || height != Win.shownHeight;
  Win.shownGraphics = graphics;
  Win.shownWidth = width;
  Win.shownHeight = height;
  Uint32 colors[256];
  if (graphics) {
    Win.shownPixels.resize(static_cast<std::size_t>(width) * height);
    if (whole)
      Win.changed.assign(1, SDL_Rect{0, 0, width, height});
    else
      FindChanges(std::clamp(Video.changedTop, 0, height - 1),
                  std::clamp(Video.changedBottom, 0, height - 1));
    for (int v = 0; v < 256; ++v) colors[v] = FrameColor(PixelColor(static_cast<std::uint8_t>(v)));
    const std::uint8_t* pixels = Video.pixels.data();
    std::uint8_t* shown = Win.shownPixels.data();
    for (const SDL_Rect& rect : Win.changed) {
      for (int y = rect.y; y < rect.y + rect.h; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width + rect.x;
        std::uint32_t* out = FrameRow(y) + rect.x;
        for (int i = 0; i < rect.w; ++i) out[i] = colors[pixels[row + i]];
        std::memcpy(shown + row, pixels + row, static_cast<std::size_t>(rect.w));
      }
    }
    return true;
  }
  for (int v = 0; v < 16; ++v) colors[v] = FrameColor(kPalette[v]);
  Win.textIndices.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  RenderTextScreen(Win.textIndices.data());
  const std::uint8_t* in = Win.textIndices.data();
  for (int y = kTextTop; y < kTextTop + kTextPixelHeight; ++y) {
    std::uint32_t* out = FrameRow(y);
    for (int x = 0; x < kTextPixelWidth; ++x) out[x] = colors[*in++ & 15];
  }
  // The letterbox stays black: the frame is cleared whenever it is made.
  Win.changed.assign(1, whole ? SDL_Rect{0, 0, width, height}
                              : SDL_Rect{0, kTextTop, kTextPixelWidth, kTextPixelHeight});
  return true;
}

// Host pointer position in the window to a pixel of the driver's space.
void PointerMoved(int x, int y) {
  const int k = Win.scale;
  if (GraphicsShown()) {
    MouseHardwareMoved(
        static_cast<int>(static_cast<long long>(x) * Video.width / (kScreenWidth * k)),
        static_cast<int>(static_cast<long long>(y) * Video.height / (kScreenHeight * k)));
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
  switch (translation.kind) {
    case KeyDelivery::Code:
      PushKey(translation.code);
      break;
    case KeyDelivery::Extended:
      PushExtendedKey(translation.code);
      break;
    case KeyDelivery::CtrlBreak:
      RaiseBreak();
      break;
    case KeyDelivery::PrintScreen:
      if (key.repeat == 0) SaveNextScreenshot();
      break;
    case KeyDelivery::Nothing:
      break;
  }
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      RaiseBreak();
      break;
    case SDL_KEYDOWN:
      ProbeTaken(ProbeKind::Key, event.key.keysym.sym);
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
      PointerMoved(event.motion.x, event.motion.y);
      if (MouseDriver.x != x || MouseDriver.y != y) ProbeTaken(ProbeKind::Motion, 0);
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
      PointerMoved(event.button.x, event.button.y);
      MouseHardwareButtons(Win.buttons);
      if (event.type == SDL_MOUSEBUTTONDOWN) ProbeTaken(ProbeKind::Button, 0);
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        Win.surface = SDL_GetWindowSurface(Win.window);  // the old one is gone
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

bool WindowStart() {
  if (Win.window != nullptr) return true;
  // The run time has its own SIGINT, SIGTERM and SIGHUP handlers.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  Win.videoStarted = true;
  // Without a display SDL falls back to drivers that show nothing: the terminal is the screen.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || SDL_strcmp(driver, "offscreen") == 0 ||
      SDL_strcmp(driver, "dummy") == 0) {
    WindowShutdown();
    return false;
  }
  Win.scale = ChooseScale();
  Win.window =
      SDL_CreateWindow("Grupmark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kScreenWidth * Win.scale, kScreenHeight * Win.scale, SDL_WINDOW_SHOWN);
  // The window's own surface, not an accelerated renderer: no OpenGL stack in memory, only
  // the changed rectangle is scaled and sent, and presenting never waits for a vertical sync.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (Win.window != nullptr) Win.surface = SDL_GetWindowSurface(Win.window);
  if (Win.surface == nullptr || !EnsureFrame(kScreenWidth, kScreenHeight)) {
    WindowShutdown();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  OpenAudio();
  Win.shownWidth = Win.shownHeight = -1;
  Video.changed = true;
  return true;
}

void WindowPresent() {
  if (Win.surface == nullptr || (!Video.changed && !Win.copyAll)) return;
  const long long start = Probe.file != nullptr ? MonotonicNs() : 0;
  Win.changed.clear();
  if (Video.changed && !ConvertScreen()) return;
  Video.changed = false;
  const int sw = Win.surface->w, sh = Win.surface->h, fw = Win.frame->w, fh = Win.frame->h;
  // Whole multiples scale a part exactly as the whole; any other ratio takes the whole.
  if (Win.copyAll || sw % fw != 0 || sh % fh != 0) Win.changed.assign(1, SDL_Rect{0, 0, fw, fh});
  Win.copyAll = false;
  if (Win.changed.empty()) return;  // drawn and undrawn again
  Win.sent.clear();
  int pixels = 0;
  for (SDL_Rect rect : Win.changed) {
    SDL_Rect to{rect.x * sw / fw, rect.y * sh / fh, rect.w * sw / fw, rect.h * sh / fh};
    SDL_BlitScaled(Win.frame, &rect, Win.surface, &to);
    Win.sent.push_back(to);
    pixels += rect.w * rect.h;
  }
  const long long before = Probe.file != nullptr ? MonotonicNs() : 0;
  SDL_UpdateWindowSurfaceRects(Win.window, Win.sent.data(), static_cast<int>(Win.sent.size()));
  if (Probe.file != nullptr)
    ProbeFrame(start, before, MonotonicNs(), pixels, static_cast<int>(Win.changed.size()));
}

void WindowLatencyProbe(const char* path) {
  if (Probe.file != nullptr) std::fclose(Probe.file);
  Probe.file = std::fopen(path, "a");
  Probe.presents = 0;
  Probe.pending.clear();
}

void WindowPoll(int waitMs) {
  if (Win.window == nullptr) return;
  if (Win.placePointer) {
    // Placed here rather than at once: a warp waits for the X server, and so would the frame.
    Win.placePointer = false;
    SDL_WarpMouseInWindow(Win.window, Win.placeX, Win.placeY);
  }
  if (waitMs > 0 && SDL_PollEvent(nullptr) == 0) SDL_WaitEventTimeout(nullptr, waitMs);
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    HandleEvent(event);
    // The driver's state is read between polls: a press and its release handled in one poll
    // would never be seen as a click, so each button change waits for the next poll.
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) break;
  }
}

void WindowTone(unsigned hertz) {
  ToneHertz.store(hertz, std::memory_order_relaxed);
}

void WindowMousePlaced(int x, int y) {
  if (Win.window == nullptr || (SDL_GetWindowFlags(Win.window) & SDL_WINDOW_INPUT_FOCUS) == 0)
    return;
  const int k = Win.scale;
  long long wx = 0, wy = 0;
  if (GraphicsShown()) {
    // The centre of the framebuffer pixel, in window pixels.
    wx = (2LL * x + 1) * kScreenWidth * k / (2LL * Video.width);
    wy = (2LL * y + 1) * kScreenHeight * k / (2LL * Video.height);
  } else {
    wx = static_cast<long long>(x) * k + k / 2;
    wy = (kTextTop + 2LL * y + 1) * k;  // a text-space row is two screen rows
  }
  Win.placeX = static_cast<int>(wx);
  Win.placeY = static_cast<int>(wy);
  Win.placePointer = true;
}

void WindowShutdown() {
  ToneHertz.store(0);
  if (Win.audio != 0) SDL_CloseAudioDevice(Win.audio);
  Win.audio = 0;
  if (Win.audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Win.audioStarted = false;
  if (Win.frame != nullptr) SDL_FreeSurface(Win.frame);
  Win.frame = nullptr;
  Win.surface = nullptr;  // the window's, freed with it
  if (Win.window != nullptr) {
    SDL_StopTextInput();
    SDL_DestroyWindow(Win.window);
  }
  Win.window = nullptr;
  if (Win.videoStarted) SDL_Quit();
  Win.videoStarted = false;
}
