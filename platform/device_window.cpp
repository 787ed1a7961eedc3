// The SDL2 window: the screen scaled by a whole factor, keys, mouse and the speaker's tone.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/device.h"
#include "platform/key_translation.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/screenshot.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
// With 400 rows of text this is (480 - 400) / 2 = 40 black rows above and below.
constexpr int kTextTop = (kScreenHeight - kTextPixelHeight) / 2;  // text mode is letterboxed

// Everything the window owns. Handles are null or 0 while absent, which lets WindowShutdown clean
// up after a start that failed halfway. Apart from audioRate, which FillTone reads, the state is
// not used by the audio callback.
struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  int scale = 1;
  std::vector<std::uint32_t> frame;       // ARGB of the texture
  std::vector<std::uint8_t> textIndices;  // the text screen as colour indices
  // What the texture holds, to redraw all of it when the mode changes.
  bool shownGraphics = false;
  // -1 matches no real size, so the first conversion after a start redraws every row.
  int shownWidth = -1, shownHeight = -1;
  std::uint16_t buttons = 0;
  bool dropText = false;  // the key press just translated was made with Ctrl or left Alt
  // Record which SDL subsystems came up, so that shutdown ends just those.
  bool videoStarted = false, audioStarted = false;
  SDL_AudioDeviceID audio = 0;
  int audioRate = 0;
};
WindowState Win;

// Written by WindowTone and read on the audio thread. Relaxed order is enough because no other
// data is published with it.
std::atomic<unsigned> ToneHertz{0};
double TonePhase = 0;  // audio thread only

void FillTone(void*, Uint8* stream, int length) {
  auto* out = reinterpret_cast<Sint16*>(stream);
  // length counts bytes, while the stream holds 16-bit mono samples.
  const int samples = length / static_cast<int>(sizeof(Sint16));
  const unsigned hertz = ToneHertz.load(std::memory_order_relaxed);
  const int rate = Win.audioRate;
  // Silence for tone off, and for pitches from half the sample rate up, which the samples cannot
  // represent. Resetting the phase lets the next tone start at the beginning of a cycle.
  if (hertz == 0 || rate <= 0 || hertz >= static_cast<unsigned>(rate) / 2) {
    for (int i = 0; i < samples; ++i) out[i] = 0;
    TonePhase = 0;
    return;
  }
  // The fraction of a cycle per sample: 11025 Hz at 44100 gives 0.25, so two samples high, then
  // two low.
  const double step = static_cast<double>(hertz) / rate;
  for (int i = 0; i < samples; ++i) {
    out[i] = TonePhase < 0.5 ? Sint16{3000} : Sint16{-3000};
    TonePhase += step;
    // Subtracting 1 instead of setting 0 keeps the remainder, so the pitch does not drift. The
    // step is below about half a cycle, so one subtraction is enough.
    if (TonePhase >= 1) TonePhase -= 1;
  }
}

void OpenAudio() {
  // Failure here or at the open below leaves the window running without sound; WindowStart does
  // not check.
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
  // Only the frequency may differ from the request; SDL converts the rest, so FillTone can count
  // on 16-bit mono. The device opens paused, which lets the real rate be stored before the
  // callback needs it.
  Win.audio = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (Win.audio == 0) return;
  Win.audioRate = got.freq;
  SDL_PauseAudioDevice(Win.audio, 0);
}

int ChooseScale() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  // The largest whole factor that fits both ways: 1920 x 1040 usable gives min(3, 2) = 2, a 1280 x
  // 960 window. A smaller display still gets 1.
  const int fit = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
  return fit < 1 ? 1 : fit;
}

bool EnsureTexture(int width, int height) {
  if (Win.texture != nullptr && Win.textureWidth == width && Win.textureHeight == height)
    return true;
  // Texture and Win.frame change size together, because WindowPresent uses the texture's width as
  // the frame's row length. A new frame starts as opaque black.
  if (Win.texture != nullptr) SDL_DestroyTexture(Win.texture);
  Win.texture = SDL_CreateTexture(Win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, width, height);
  if (Win.texture == nullptr) {
    Win.textureWidth = Win.textureHeight = 0;
    return false;
  }
  SDL_SetTextureScaleMode(Win.texture, SDL_ScaleModeNearest);
  Win.textureWidth = width;
  Win.textureHeight = height;
  Win.frame.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
  return true;
}

// The graphics framebuffer's size when it is a usable one.
bool GraphicsShown() {
  // The size check keeps every index ConvertScreen takes into Video.pixels within bounds.
  return Video.graphics && Video.width > 0 && Video.height > 0 &&
         Video.pixels.size() >= static_cast<std::size_t>(Video.width) * Video.height;
}

// Converts the screen into Win.frame; false when there is nothing to show it with.
bool ConvertScreen(int& top, int& bottom) {
  // On success top and bottom are the first and last frame rows to send, both included.
  std::uint32_t colors[256];
  const bool graphics = GraphicsShown();
  const int width = graphics ? Video.width : kScreenWidth;
  const int height = graphics ? Video.height : kScreenHeight;
  if (!EnsureTexture(width, height)) return false;
  // Changed rows describe updates within one mode. After a switch the frame still holds the other
  // mode's picture, so all of it is converted.
  const bool whole =
      graphics != Win.shownGraphics || width != Win.shownWidth || height != Win.shownHeight;
  Win.shownGraphics = graphics;
  Win.shownWidth = width;
  Win.shownHeight = height;
  if (graphics) {
    // The table is built once per frame, leaving one lookup per pixel; 256 entries cover any byte
    // value.
    for (int v = 0; v < 256; ++v)
      colors[v] = 0xFF000000u | PixelColor(static_cast<std::uint8_t>(v));
    top = whole ? 0 : std::clamp(Video.changedTop, 0, height - 1);
    // Clamping to top means at least one row is sent. With 480 rows, a changed range of 500 to -1
    // becomes row 479 alone.
    bottom = whole ? height - 1 : std::clamp(Video.changedBottom, top, height - 1);
    const std::size_t first = static_cast<std::size_t>(top) * width;
    const std::size_t last = static_cast<std::size_t>(bottom + 1) * width;
    for (std::size_t i = first; i < last; ++i) Win.frame[i] = colors[Video.pixels[i]];
    return true;
  }
  for (int v = 0; v < 16; ++v) colors[v] = 0xFF000000u | kPalette[v];
  Win.textIndices.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
  RenderTextScreen(Win.textIndices.data());
  // Indices are copied without a gap between rows, which relies on the text being exactly
  // kScreenWidth wide.
  std::uint32_t* out = Win.frame.data() + static_cast<std::size_t>(kTextTop) * kScreenWidth;
  for (std::uint8_t index : Win.textIndices) *out++ = colors[index & 15];
  // The letterbox stays black: the frame is cleared whenever the texture is made.
  if (whole) {
    // Still needed after a 640 x 480 graphics mode: EnsureTexture then keeps the texture and its
    // frame, graphics pixels included.
    std::fill(Win.frame.begin(), Win.frame.begin() + kTextTop * kScreenWidth, 0xFF000000u);
    std::fill(Win.frame.begin() + (kTextTop + kTextPixelHeight) * kScreenWidth, Win.frame.end(),
              0xFF000000u);
  }
  // Text mode tracks no changed rows here, so the full height is sent.
  top = 0;
  bottom = height - 1;
  return true;
}

// Host pointer position in the window to a pixel of the driver's space.
void PointerMoved(int x, int y) {
  // Dividing by the scale comes first in text mode: at scale 2, window row 280 is screen row 140,
  // 100 below the letterbox, and driver row 50. Over the upper black band the row comes out
  // negative.
  const int k = Win.scale;
  // Graphics modes stretch over the whole window: at scale 2 and a width of 320, x 640 becomes 640
  // * 320 / 1280 = 160.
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
  // Decided before translating, because the text event for this press arrives separately and
  // HandleEvent checks the flag then.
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
      // Key repeat is ignored, so holding the key asks for one screenshot.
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
      KeyPressed(event.key);
      break;
    case SDL_KEYUP:
      Win.dropText = false;
      break;
    case SDL_TEXTINPUT:
      // The key press has already been handled by KeyPressed; pushing its text too would deliver a
      // second key.
      if (Win.dropText) break;
      for (std::uint8_t code : TextInputCodes(event.text.text)) PushKey(code);
      break;
    case SDL_MOUSEMOTION:
      PointerMoved(event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const std::uint16_t bit = ButtonBit(event.button.button);
      // Other buttons have no bit and are dropped before they touch the position or the mask.
      if (bit == 0) break;
      if (event.type == SDL_MOUSEBUTTONDOWN)
        Win.buttons = static_cast<std::uint16_t>(Win.buttons | bit);
      else
        Win.buttons = static_cast<std::uint16_t>(Win.buttons & ~bit);
      // The position goes first, so the button change is registered where it happened. The mask
      // keeps all held buttons: left then right down gives 3, and releasing left leaves 2.
      PointerMoved(event.button.x, event.button.y);
      MouseHardwareButtons(Win.buttons);
      break;
    }
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESTORED)
        Video.changed = true;
      // The window needs repainting although the machine's screen did not change, and
      // WindowPresent skips unchanged screens.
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
    // Shuts SDL's video down again so that DeviceStart can fall back to the terminal with nothing
    // left open.
    WindowShutdown();
    return false;
  }
  Win.scale = ChooseScale();
  Win.window =
      SDL_CreateWindow("Grupmark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kScreenWidth * Win.scale, kScreenHeight * Win.scale, SDL_WINDOW_SHOWN);
  if (Win.window != nullptr) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    Win.renderer = SDL_CreateRenderer(Win.window, -1, 0);  // no vsync: presenting never waits
  }
  // Also catches a failed window, since the renderer is then still null.
  if (Win.renderer == nullptr || !EnsureTexture(kScreenWidth, kScreenHeight)) {
    WindowShutdown();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  OpenAudio();
  // Together these make the first present convert and send the whole screen.
  Win.shownWidth = Win.shownHeight = -1;
  Video.changed = true;
  return true;
}

void WindowPresent() {
  if (Win.renderer == nullptr || !Video.changed) return;
  int top = 0, bottom = 0;
  if (!ConvertScreen(top, bottom)) return;
  // bottom is included, hence the + 1. The source pointer below starts at the same row, and the
  // pitch is in bytes.
  const SDL_Rect rows{0, top, Win.textureWidth, bottom - top + 1};
  SDL_UpdateTexture(Win.texture, &rows,
                    Win.frame.data() + static_cast<std::size_t>(top) * Win.textureWidth,
                    Win.textureWidth * static_cast<int>(sizeof(std::uint32_t)));
  SDL_RenderClear(Win.renderer);
  SDL_RenderCopy(Win.renderer, Win.texture, nullptr, nullptr);
  SDL_RenderPresent(Win.renderer);
  // Cleared after the frame has gone out; when ConvertScreen fails, the flag stays set and the
  // next call tries again.
  Video.changed = false;
}

void WindowPoll(int waitMs) {
  if (Win.window == nullptr) return;
  // Both calls take a null event, which leaves the event in the queue for the loop below. The wait
  // is skipped when something is already pending.
  if (waitMs > 0 && SDL_PollEvent(nullptr) == 0) SDL_WaitEventTimeout(nullptr, waitMs);
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    HandleEvent(event);
    // The driver's state is read between polls: a press and its release handled in one poll
    // would never be seen as a click, so the rest waits for the next poll.
    if (event.type == SDL_MOUSEBUTTONDOWN) break;
  }
}

void WindowTone(unsigned hertz) {
  ToneHertz.store(hertz, std::memory_order_relaxed);
}

void WindowMousePlaced(int x, int y) {
  // Without input focus the host pointer is left alone, so it is not pulled away from another
  // window.
  if (Win.window == nullptr || (SDL_GetWindowFlags(Win.window) & SDL_WINDOW_INPUT_FOCUS) == 0)
    return;
  const int k = Win.scale;
  long long wx = 0, wy = 0;
  // Aiming at a pixel's centre makes PointerMoved return the same pixel. At scale 2 and a width of
  // 320, x 160 warps to 321 * 1280 / 640 = 642, and 642 * 320 / 1280 is 160 again.
  if (GraphicsShown()) {
    // The centre of the framebuffer pixel, in window pixels.
    wx = (2LL * x + 1) * kScreenWidth * k / (2LL * Video.width);
    wy = (2LL * y + 1) * kScreenHeight * k / (2LL * Video.height);
  } else {
    wx = static_cast<long long>(x) * k + k / 2;
    // Row 50 at scale 2 gives (40 + 100 + 1) * 2 = 282, which PointerMoved turns back into 50.
    wy = (kTextTop + 2LL * y + 1) * k;  // a text-space row is two screen rows
  }
  SDL_WarpMouseInWindow(Win.window, static_cast<int>(wx), static_cast<int>(wy));
}

void WindowShutdown() {
  ToneHertz.store(0);
  // Audio closes first, ending the callback; then texture, renderer and window go, each before the
  // object it was made from. Every handle is reset, so a second call finds nothing to release.
  if (Win.audio != 0) SDL_CloseAudioDevice(Win.audio);
  Win.audio = 0;
  if (Win.audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  Win.audioStarted = false;
  if (Win.texture != nullptr) SDL_DestroyTexture(Win.texture);
  Win.texture = nullptr;
  Win.textureWidth = Win.textureHeight = 0;
  if (Win.renderer != nullptr) SDL_DestroyRenderer(Win.renderer);
  Win.renderer = nullptr;
  if (Win.window != nullptr) {
    SDL_StopTextInput();
    SDL_DestroyWindow(Win.window);
  }
  Win.window = nullptr;
  if (Win.videoStarted) SDL_Quit();
  Win.videoStarted = false;
}
