// The window's frame: the parts of the screen that changed, converted to the window surface's
// format and scaled by the window's factor in one pass, and sent as rectangles.
#include "platform/host/window/window_frame.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/host/clock.h"
#include "platform/host/compositor/window_picture.h"
#include "platform/host/host_private.h"
#include "platform/host/window/latency_probe.h"
#include "platform/host/window/window_state.h"
#include "platform/host/window/window_surface.h"
#include "platform/machine/text_render.h"
#include "platform/machine/video.h"

namespace {

constexpr int kTile = 8;  // the bytes of a std::uint64_t
// Changed areas larger than this are compared with what the window shows, so that a redrawn
// screen sends only the pixels that differ; smaller ones are converted as they are.
constexpr long long kCompareAbovePixels = 16384;
constexpr std::size_t kMaxRectangles = 512;
// After the program has waited a while, little of what a redrawn screen's compare reads is
// still in the processor's caches: the rows a few ahead are asked for while one is compared, so
// that their misses overlap. (Taken out together with the compare of two columns at once, V's
// changes took 0.29 ms to find and convert against 0.21, N's prompt 0.56 against 0.24, in
// turns in the benchmark. Asking so for the window surface's rows while converting cost a
// pointer motion a tenth of its time, a line down the screen being a row on a page each.)
constexpr int kRowsAhead = 4;

// The first window coordinate whose screen pixel is at or past v, for a screen of `screen`
// pixels shown over `window` pixels (window pixel X shows screen pixel X * screen / window).
int FirstCovering(int v, int screen, int window) {
  return static_cast<int>((static_cast<long long>(v) * window + screen - 1) / screen);
}

// Row y of the screen the window shows, as colour indices; nullptr where it is black (the
// letterbox around text mode).
const std::uint8_t* ScreenRow(int y) {
  if (Win.shownGraphics) return Video.pixels.data() + static_cast<std::size_t>(y) * Video.width;
  if (y < kTextTop || y >= kTextTop + kTextPixelHeight) return nullptr;
  return Win.textIndices.data() + static_cast<std::size_t>(y - kTextTop) * kTextPixelWidth;
}

void StorePixel(std::uint8_t* out, int bytes, Uint32 value) {
  switch (bytes) {
    case 4:
      std::memcpy(out, &value, 4);
      break;
    case 2: {
      const auto half = static_cast<Uint16>(value);
      std::memcpy(out, &half, 2);
      break;
    }
    case 3:
      // Three bytes in memory order, as SDL keeps them.
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
      out[0] = static_cast<std::uint8_t>(value >> 16);
      out[1] = static_cast<std::uint8_t>(value >> 8);
      out[2] = static_cast<std::uint8_t>(value);
#else
      out[0] = static_cast<std::uint8_t>(value);
      out[1] = static_cast<std::uint8_t>(value >> 8);
      out[2] = static_cast<std::uint8_t>(value >> 16);
#endif
      break;
    default:
      *out = static_cast<std::uint8_t>(value);
      break;
  }
}

// A row of n screen pixels as 2n window pixels, each a pair from Win.pairs, into `out` and, when
// not null, into `second`, the window row below it (whose alignment is out's). Whole cache
// lines are written around the processor's cache: the display server reads them next, not this
// program, and a line written whole need not be fetched first. Part lines (a line down the
// screen) are stored as usual. (In a plainer build of this file, these stores took N's
// prompt, a cleared screen, from 0.60 to 0.43 ms to find and convert its changes, medians of
// the benchmark's runs. Sixteen pixels at a time by byte shuffles on top of them gained nothing
// measurable, 0.33 against 0.34 ms in turns, and were taken out.)
[[gnu::always_inline]] inline void StorePairs(Uint32* out, Uint32* second, const std::uint8_t* in,
                                              int n) {
  const std::uint64_t* pairs = Win.pairs;
  auto store = [&](int i) {
    std::memcpy(out + 2 * i, &pairs[in[i]], sizeof pairs[0]);
    if (second != nullptr) std::memcpy(second + 2 * i, &pairs[in[i]], sizeof pairs[0]);
  };
  int i = 0;
#if defined(__SSE2__)
  constexpr std::uintptr_t kLine = 64;
  for (; i < n && (reinterpret_cast<std::uintptr_t>(out + 2 * i) & (kLine - 1)) != 0; ++i) store(i);
  for (; i + 8 <= n; i += 8) {
    for (int k = 0; k < 8; k += 2) {
      const __m128i two = _mm_set_epi64x(static_cast<long long>(pairs[in[i + k + 1]]),
                                         static_cast<long long>(pairs[in[i + k]]));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 2 * (i + k)), two);
      if (second != nullptr)
        _mm_stream_si128(reinterpret_cast<__m128i*>(second + 2 * (i + k)), two);
    }
  }
#endif
  for (; i < n; ++i) store(i);
}

// The window surface's colours of the screen's pixel values for the mode it shows.
void ChooseColors() {
  const SDL_PixelFormat* format = Win.surface->format;
  for (int v = 0; v < 256; ++v) {
    const std::uint32_t rgb =
        Win.shownGraphics ? PixelColor(static_cast<std::uint8_t>(v)) : kPalette[v & 15];
    Win.colors[v] = SDL_MapRGB(format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                               static_cast<Uint8>(rgb));
    const Uint32 pair[2] = {Win.colors[v], Win.colors[v]};
    std::memcpy(&Win.pairs[v], pair, sizeof pair);
  }
}

// The usual window: each screen pixel two window pixels across and a whole number of rows
// down, 4 bytes a pixel.
bool DoubledAcross() {
  const SDL_Surface* s = Win.surface;
  return s->w == 2 * Win.shownWidth && s->h % Win.shownHeight == 0 && s->format->BytesPerPixel == 4;
}

// Screen pixels [x, x + n) of row y into the ky window rows that show them, in the usual
// window; `in` is the screen row. Inlined: called for each row of a line down the screen, a
// call cost a pointer motion's frame a tenth of its time (14.4 against 13.0 us in a loop).
[[gnu::always_inline]] inline void StoreDoubledRow(const std::uint8_t* in, int y, int x, int n,
                                                   int ky) {
  SDL_Surface* s = Win.surface;
  auto* pixels = static_cast<std::uint8_t*>(s->pixels);
  const std::ptrdiff_t pitch = s->pitch;
  const bool linesAlike = pitch % 64 == 0;  // rows one below the other start alike in a line
  for (int row = y * ky; row < (y + 1) * ky;) {
    Uint32* out = reinterpret_cast<Uint32*>(pixels + row * pitch) + 2 * x;
    const bool two = linesAlike && row + 1 < (y + 1) * ky;
    StorePairs(out, two ? out + pitch / 4 : nullptr, in + x, n);
    row += two ? 2 : 1;
  }
}

// Of the pixels [from, to) of a column of 8 that starts at `tile`: a bit for each that differs
// between rows a and b, bit 0 for the column's first pixel.
unsigned DifferingPixels(const std::uint8_t* a, const std::uint8_t* b, int tile, int from, int to) {
  if (to - from == kTile) {
    std::uint64_t u = 0, v = 0;
    std::memcpy(&u, a + from, sizeof u);
    std::memcpy(&v, b + from, sizeof v);
    if (u == v) return 0;
  }
  unsigned bits = 0;
  for (int x = from; x < to; ++x)
    if (a[x] != b[x]) bits |= 1u << (x - tile);
  return bits;
}

// Compares an area of the framebuffer with what the window shows, in bands of 8 rows and
// columns of 8 pixels: each run of changed columns of a band becomes a rectangle in
// Win.changed, as wide and as high as the pixels that changed in it, and joins the one above
// it of the same place and width that it touches. The shown copy catches up as it goes; with
// `convert` (the usual window only), so does the window surface, by the columns of 8 that differ
// in each row: far fewer pixels than the rectangles hold, whose others the surface has already
// (converting the rectangles after the compare, V's changes took 0.33 ms against 0.23).
void FindChanges(const SDL_Rect& area, bool convert) {
  constexpr std::uint8_t kClean = 0xFF;
  const int width = Video.width, left = area.x, right = area.x + area.w;  // [left, right)
  const int firstColumn = left / kTile, columns = (right - 1) / kTile - firstColumn + 1;
  const std::uint8_t* now = Video.pixels.data();
  std::uint8_t* shown = Win.shownPixels.data();
  std::vector<ColumnChange>& change = Win.columnChanges;
  change.resize(static_cast<std::size_t>(columns));
  const int ky = Win.surface->h / Win.shownHeight;
  Win.openRects.clear();  // the rectangles that end at the band above
  for (int first = area.y; first < area.y + area.h;) {
    const int last = std::min(area.y + area.h - 1, (first / kTile + 1) * kTile - 1);
    for (ColumnChange& column : change) column.top = kClean;
    bool any = false;
    for (int y = first; y <= last; ++y) {
      const std::uint8_t* a = now + static_cast<std::size_t>(y) * width;
      std::uint8_t* b = shown + static_cast<std::size_t>(y) * width;
      if (y + kRowsAhead < area.y + area.h) {
        const std::size_t ahead = static_cast<std::size_t>(kRowsAhead) * width;
        for (int x = left & ~63; x < right; x += 64) {
          __builtin_prefetch(a + ahead + x);
          __builtin_prefetch(b + ahead + x, 1);
        }
      }
      if (std::memcmp(a + left, b + left, static_cast<std::size_t>(right - left)) == 0) continue;
      any = true;
      const auto row = static_cast<std::uint8_t>(y - first);
      // Column c's pixels that differ in this row, as bits from its first pixel.
      auto note = [&](int c, unsigned bits) {
        if (bits == 0) return;
        const auto lo = static_cast<std::uint8_t>(std::countr_zero(bits));
        const auto hi = static_cast<std::uint8_t>(31 - std::countl_zero(bits));
        ColumnChange& column = change[static_cast<std::size_t>(c)];
        if (column.top == kClean) {
          column = ColumnChange{row, row, lo, hi};
        } else {
          column.bottom = row;
          column.left = std::min(column.left, lo);
          column.right = std::max(column.right, hi);
        }
      };
      // The differing columns of the row, converted a run of neighbours at a time.
      int runFrom = 0, runTo = 0;
      auto differs = [&](int from, int to) {
        if (!convert) return;
        if (from != runTo) {
          if (runTo > runFrom) StoreDoubledRow(a, y, runFrom, runTo - runFrom, ky);
          runFrom = from;
        }
        runTo = to;
      };
      for (int c = 0; c < columns;) {
        const int tile = (firstColumn + c) * kTile;
#if defined(__SSE2__)
        if (tile >= left && tile + 2 * kTile <= right) {
          // Two whole columns at once: a bit for each pixel that differs, in memory order (its
          // gain with the rows asked for ahead, above).
          const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + tile));
          const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + tile));
          const unsigned bits = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, z)));
          c += 2;
          if ((bits & 0xFFFF) == 0) continue;
          note(c - 2, bits & 0xFF);
          note(c - 1, (bits >> 8) & 0xFF);
          differs((bits & 0xFF) != 0 ? tile : tile + kTile,
                  (bits & 0xFF00) != 0 ? tile + 2 * kTile : tile + kTile);
          continue;
        }
#endif
        const int from = std::max(tile, left), to = std::min(tile + kTile, right);
        const unsigned bits = DifferingPixels(a, b, tile, from, to);
        note(c, bits);
        if (bits != 0) differs(from, to);
        ++c;
      }
      differs(right + 1, right + 1);  // the last run
      std::memcpy(b + left, a + left, static_cast<std::size_t>(right - left));
    }
    const std::size_t open = Win.openRects.size();
    for (int c = 0; any && c < columns;) {
      if (change[static_cast<std::size_t>(c)].top == kClean) {
        ++c;
        continue;
      }
      const int from = c;
      int top = change[static_cast<std::size_t>(c)].top;
      int bottom = change[static_cast<std::size_t>(c)].bottom;
      for (; c < columns && change[static_cast<std::size_t>(c)].top != kClean; ++c) {
        top = std::min<int>(top, change[static_cast<std::size_t>(c)].top);
        bottom = std::max<int>(bottom, change[static_cast<std::size_t>(c)].bottom);
      }
      // The run's first and last columns hold its leftmost and rightmost changed pixels.
      const int x = (firstColumn + from) * kTile + change[static_cast<std::size_t>(from)].left;
      const int end =
          (firstColumn + c - 1) * kTile + change[static_cast<std::size_t>(c - 1)].right + 1;
      const SDL_Rect run{x, first + top, end - x, bottom - top + 1};
      std::size_t index = Win.changed.size();
      for (std::size_t i = 0; i < open; ++i) {
        SDL_Rect& over = Win.changed[Win.openRects[i]];
        if (over.x == run.x && over.w == run.w && over.y + over.h == run.y) {
          over.h += run.h;
          index = Win.openRects[i];
          break;
        }
      }
      if (index == Win.changed.size()) Win.changed.push_back(run);
      if (run.y + run.h == last + 1) Win.openRects.push_back(index);
    }
    Win.openRects.erase(Win.openRects.begin(),
                        Win.openRects.begin() + static_cast<std::ptrdiff_t>(open));
    first = last + 1;
  }
}

// The changed parts of the screen into Win.changed, the shown copy brought up to date. With
// `convert`, the window surface too, where the window is the usual one: true when it did so.
bool CollectChanges(bool whole, bool convert) {
  Win.changed.clear();
  const int width = Win.shownWidth, height = Win.shownHeight;
  if (!Win.shownGraphics) {
    RenderTextScreen(Win.textIndices.data());
    // The letterbox stays black: it is drawn only when everything is.
    Win.changed.push_back(whole ? SDL_Rect{0, 0, width, height}
                                : SDL_Rect{0, kTextTop, kTextPixelWidth, kTextPixelHeight});
    return false;
  }
  if (whole || Video.changedAreaCount == 0) {
    Win.shownPixels.assign(Video.pixels.begin(), Video.pixels.end());
    Win.changed.push_back(SDL_Rect{0, 0, width, height});
    return false;
  }
  convert = convert && DoubledAcross();
  for (int i = 0; i < Video.changedAreaCount; ++i) {
    const ScreenArea& a = Video.changedAreas[i];
    const int left = std::max(a.left, 0), top = std::max(a.top, 0);
    const int right = std::min(a.right, width - 1), bottom = std::min(a.bottom, height - 1);
    if (left > right || top > bottom) continue;
    const SDL_Rect area{left, top, right - left + 1, bottom - top + 1};
    if (static_cast<long long>(area.w) * area.h > kCompareAbovePixels) {
      FindChanges(area, convert);
      continue;
    }
    const std::uint8_t* from = Video.pixels.data() + static_cast<std::size_t>(top) * width + left;
    std::uint8_t* to = Win.shownPixels.data() + (from - Video.pixels.data());
    if (area.w == 1) {
      // A line down the screen: a byte a row, not a call (std::copy would be memmove, 7 to 9 %
      // of a pointer motion's time).
      for (int y = top; y <= bottom; ++y, from += width, to += width) *to = *from;
    } else {
      for (int y = top; y <= bottom; ++y, from += width, to += width)
        std::memcpy(to, from, static_cast<std::size_t>(area.w));
    }
    if (convert) ConvertScreenArea(area);
    Win.changed.push_back(area);
  }
  if (Win.changed.size() > kMaxRectangles) {
    SDL_Rect all = Win.changed.front();
    for (const SDL_Rect& rect : Win.changed) SDL_UnionRect(&all, &rect, &all);
    Win.changed.assign(1, all);
  }
  return convert;
}

// The window pixels that show an area of the screen.
SDL_Rect WindowRect(const SDL_Rect& area) {
  const int fw = Win.shownWidth, fh = Win.shownHeight, sw = Win.surface->w, sh = Win.surface->h;
  const int x0 = FirstCovering(area.x, fw, sw), y0 = FirstCovering(area.y, fh, sh);
  return SDL_Rect{x0, y0, FirstCovering(area.x + area.w, fw, sw) - x0,
                  FirstCovering(area.y + area.h, fh, sh) - y0};
}

long long Pixels(const SDL_Rect& r) {
  return static_cast<long long>(r.w) * r.h;
}

// Joins the rectangles to send where the pixels a join adds cost the display server less than
// the rectangle it saves: a request of SDL's costs it about as much as copying 1024 window
// pixels. (A box of the shared surface's clip costs less; joining there neither gains nor
// loses, as measured.)
// The rectangles come band by band, so each is joined, if at all, with one of the last few
// kept.
void JoinForSending(std::vector<SDL_Rect>& rects) {
  constexpr long long kRectangleInWindowPixels = 1024;
  constexpr std::size_t kLookBack = 8;
  const long long perPixel = std::max(1LL, static_cast<long long>(Win.surface->w / Win.shownWidth) *
                                               (Win.surface->h / Win.shownHeight));
  const long long slack = kRectangleInWindowPixels / perPixel;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const SDL_Rect r = rects[i];
    bool joined = false;
    for (std::size_t k = kept; k-- > 0 && k + kLookBack >= kept && !joined;) {
      SDL_Rect& o = rects[k];
      const int left = std::min(o.x, r.x), top = std::min(o.y, r.y);
      const int right = std::max(o.x + o.w, r.x + r.w), bottom = std::max(o.y + o.h, r.y + r.h);
      const int sharedW = std::min(o.x + o.w, r.x + r.w) - std::max(o.x, r.x);
      const int sharedH = std::min(o.y + o.h, r.y + r.h) - std::max(o.y, r.y);
      const long long shared =
          sharedW > 0 && sharedH > 0 ? static_cast<long long>(sharedW) * sharedH : 0;
      const long long added =
          static_cast<long long>(right - left) * (bottom - top) - (Pixels(o) + Pixels(r) - shared);
      if (added <= slack) {
        o = SDL_Rect{left, top, right - left, bottom - top};
        joined = true;
      }
    }
    if (!joined) rects[kept++] = r;
  }
  rects.resize(kept);
}

}  // namespace

SDL_Rect ConvertScreenArea(const SDL_Rect& area) {
  SDL_Surface* s = Win.surface;
  const int fw = Win.shownWidth, fh = Win.shownHeight, sw = s->w, sh = s->h;
  const int bytes = s->format->BytesPerPixel;
  const SDL_Rect to = WindowRect(area);
  if (to.w <= 0 || to.h <= 0) return SDL_Rect{0, 0, 0, 0};
  const int x0 = to.x, x1 = to.x + to.w;
  Win.rowColors.resize(static_cast<std::size_t>(area.w));
  // Whole factors, the usual case, scale by repeating pixels and rows; any other size maps
  // each window pixel to its screen pixel.
  const bool whole = sw % fw == 0 && sh % fh == 0 && bytes == 4, doubled = DoubledAcross();
  const int kx = sw / fw, ky = sh / fh;
  const bool narrow = area.w * kx <= 32;  // rows cheaper written than copied
  auto* pixels = static_cast<std::uint8_t*>(s->pixels);
  const std::ptrdiff_t pitch = s->pitch;
  for (int y = area.y; y < area.y + area.h; ++y) {
    const int y0 = whole ? y * ky : FirstCovering(y, fh, sh);
    const int y1 = whole ? y0 + ky : FirstCovering(y + 1, fh, sh);
    if (y0 >= y1) continue;
    const std::uint8_t* in = ScreenRow(y);
    if (doubled && in != nullptr) {
      StoreDoubledRow(in, y, area.x, area.w, ky);
      continue;
    }
    // The screen's pixels in the surface's format, then scaled.
    std::uint32_t* colors = Win.rowColors.data();
    if (in == nullptr) {
      std::fill(colors, colors + area.w, SDL_MapRGB(s->format, 0, 0, 0));
    } else {
      in += area.x;
      for (int i = 0; i < area.w; ++i) colors[i] = Win.colors[in[i]];
    }
    // Scaled into the window rows of this screen row: the first one, then copies of it.
    std::uint8_t* first = pixels + y0 * pitch + x0 * bytes;
    if (whole) {
      for (int row = y0; row < (narrow ? y1 : y0 + 1); ++row) {
        auto* out = reinterpret_cast<Uint32*>(pixels + row * pitch) + x0;
        if (kx == 1) {
          std::copy(colors, colors + area.w, out);
        } else {
          for (int i = 0; i < area.w; ++i) std::fill(out + i * kx, out + (i + 1) * kx, colors[i]);
        }
      }
      if (narrow) continue;
    } else {
      for (int x = x0; x < x1; ++x) {
        const int source = static_cast<int>(static_cast<long long>(x) * fw / sw) - area.x;
        StorePixel(first + (x - x0) * bytes, bytes, colors[source]);
      }
    }
    for (int row = y0 + 1; row < y1; ++row)
      std::memcpy(pixels + row * pitch + x0 * bytes, first,
                  static_cast<std::size_t>(x1 - x0) * bytes);
  }
  return to;
}

void ForgetShownFrame() {
  Win.shownWidth = Win.shownHeight = -1;
}

void WindowPresent() {
  if (Win.surface == nullptr) return;
  const PictureFrame picture = PreparePictureFrame();
  if (!Video.changed && !Win.copyAll && !picture.whole && !picture.loupeDue && !picture.circleDue)
    return;
  const long long start = LatencyProbeOn() ? MonotonicNs() : 0;
  const bool graphics = GraphicsFramebufferReady();
  const int width = graphics ? Video.width : kWindowBaseWidth;
  const int height = graphics ? Video.height : kWindowBaseHeight;
  const bool whole = Win.copyAll || picture.whole || graphics != Win.shownGraphics ||
                     width != Win.shownWidth || height != Win.shownHeight;
  Win.shownGraphics = graphics;
  Win.shownWidth = width;
  Win.shownHeight = height;
  if (whole) {
    ChooseColors();
    // Only the mode shown keeps its copy: the other's memory goes back to the system.
    if (graphics) {
      std::vector<std::uint8_t>().swap(Win.textIndices);
    } else {
      std::vector<std::uint8_t>().swap(Win.shownPixels);
      Win.textIndices.resize(static_cast<std::size_t>(kTextPixelWidth) * kTextPixelHeight);
    }
  }
  bool converted = false;
  if (whole || Video.changed)
    converted = CollectChanges(whole, !picture.on);
  else
    Win.changed.clear();
  if (picture.on) AddPictureTextChanges(whole, Win.changed);
  Video.changed = false;
  Video.changedAreaCount = 0;
  Win.copyAll = false;
  // Drawn and undrawn again.
  if (Win.changed.empty() && !picture.loupeDue && !picture.circleDue) return;
  // Converted here unless as they were found; sent in fewer, larger rectangles around them,
  // whose other pixels the window surface already holds.
  if (!converted) {
    for (const SDL_Rect& rect : Win.changed) {
      if (picture.on)
        ComposePictureArea(rect);
      else
        ConvertScreenArea(rect);
    }
  }
  JoinForSending(Win.changed);
  Win.sent.clear();
  long long pixels = 0;
  for (const SDL_Rect& rect : Win.changed) {
    const SDL_Rect to = WindowRect(rect);
    if (to.w <= 0 || to.h <= 0) continue;
    Win.sent.push_back(to);
    pixels += Pixels(rect);
  }
  FinishPictureFrame(picture, Win.sent);
#if defined(__SSE2__)
  _mm_sfence();  // the pixels stored around the cache are in memory before the server reads them
#endif
  if (Win.placePointer) PlaceHostPointer(true);  // its round trip is the send's
  const long long before = LatencyProbeOn() ? MonotonicNs() : 0;
  SendWindowSurface(Win.window, Win.sent.data(), static_cast<int>(Win.sent.size()));
  if (LatencyProbeOn())
    ProbeFrameSent(start, before, MonotonicNs(), static_cast<int>(pixels),
                   static_cast<int>(Win.sent.size()));
}
