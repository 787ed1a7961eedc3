// The window's frame: the screen converted to the window's pixel format where it changed,
// scaled by the window's whole factor and sent as rectangles.
#include <algorithm>
#include <cstring>

#include "platform/host/clock.h"
#include "platform/host/host_private.h"
#include "platform/host/latency_probe.h"
#include "platform/host/window_state.h"
#include "platform/machine/text_render.h"
#include "platform/machine/video.h"

namespace {

std::uint32_t* FrameRow(int y) {
  return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(Win.frame->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * Win.frame->pitch);
}

Uint32 FrameColor(std::uint32_t rgb) {
  return SDL_MapRGB(Win.frame->format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                    static_cast<Uint8>(rgb));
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
  const bool graphics = GraphicsFramebufferReady();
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

}  // namespace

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

void WindowPresent() {
  if (Win.surface == nullptr || (!Video.changed && !Win.copyAll)) return;
  const long long start = LatencyProbeOn() ? MonotonicNs() : 0;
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
  const long long before = LatencyProbeOn() ? MonotonicNs() : 0;
  SDL_UpdateWindowSurfaceRects(Win.window, Win.sent.data(), static_cast<int>(Win.sent.size()));
  if (LatencyProbeOn())
    ProbeFrameSent(start, before, MonotonicNs(), pixels, static_cast<int>(Win.changed.size()));
}
