#include "platform/host/compositor/window_picture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "picture/picture_display.h"
#include "picture/picture_loading.h"
#include "picture/picture_render.h"
#include "platform/host/compositor/picture_screen.h"
#include "platform/host/host_private.h"
#include "platform/host/window/window_state.h"
#include "platform/machine/video.h"

namespace {

// The view image's memory, on pages of 2 MB where the system gives them: a crosshair line down
// the window reads a row of the view on a page of 4 KB each, 960 of them, more than the
// processor keeps the addresses of, and a pointer motion waited on their look-ups.
struct ViewPixels {
  std::uint32_t* pixels = nullptr;
  std::size_t bytes = 0;
};

void FreeViewPixels(ViewPixels& view) {
  if (view.pixels != nullptr) munmap(view.pixels, view.bytes);
  view = ViewPixels{};
}

// Room for count pixels, what they held left as it was (the view is drawn whole into it);
// throws std::bad_alloc when there is no memory for them.
void AllocateViewPixels(ViewPixels& view, std::size_t count) {
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = (count * sizeof(std::uint32_t) + page - 1) / page * page;
  if (view.pixels != nullptr && view.bytes == bytes) return;
  FreeViewPixels(view);
  // A large page more than needed, so that the pixels can begin at one (the pages never written
  // take no memory, and the part beyond the last whole large page stays on small ones).
  void* at =
      mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  auto* base = static_cast<std::uint8_t*>(at);
  const std::size_t lead =
      (kLargePage - reinterpret_cast<std::uintptr_t>(base) % kLargePage) % kLargePage;
  if (lead > 0) munmap(base, lead);
  munmap(base + lead + bytes, kLargePage - lead);
  madvise(base + lead, bytes, MADV_HUGEPAGE);
  view.pixels = reinterpret_cast<std::uint32_t*>(base + lead);
  view.bytes = bytes;
}

struct PictureFrameState {
  ViewPixels view;       // the picture through the view, window-sized
  bool showing = false;  // the last frame was composed over the picture
  // What the view was drawn for.
  const std::uint8_t* pixels = nullptr;
  picture::PictureView drawn;
  int width = 0, height = 0;
  unsigned titleChanges = ~0u;
  std::uint8_t textCells[kTextRows][kTextColumns] = {};
  bool loupeShown = false;
  SDL_Rect loupe{};  // window pixels
  int loupeX = -1, loupeY = -1, loupeMagnification = 0;
  picture::LoupeImage loupeImage;
  picture::ScreenLayer layer;
  bool composed = false;  // all of this frame's window is composed already
  // The calibre's circle: the window pixels it inverted and what they held before.
  int circleX = -1, circleY = -1;
  double circleRadius = 0;
  std::vector<std::pair<int, int>> circlePixels;
  std::vector<std::uint32_t> circleUnder;
  SDL_Rect circle{};
};
PictureFrameState Frame;

// The composition writes 0x00RRGGBB words: the usual window surface of X and Wayland.
bool SurfaceTakesPicture() {
  const SDL_PixelFormat* f = Win.surface->format;
  return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF &&
         Win.surface->w == kWindowBaseWidth * Win.scale &&
         Win.surface->h == kWindowBaseHeight * Win.scale;
}

picture::PixelBuffer ViewBuffer() {
  return picture::PixelBuffer{Frame.view.pixels, Frame.width, Frame.height,
                              static_cast<std::ptrdiff_t>(Frame.width) * 4};
}

picture::PixelBuffer SurfaceBuffer() {
  return picture::PixelBuffer{static_cast<std::uint32_t*>(Win.surface->pixels), Win.surface->w,
                              Win.surface->h, Win.surface->pitch};
}

void SetTitle() {
  if (Frame.titleChanges == picture::Display.changes) return;
  Frame.titleChanges = picture::Display.changes;
  const std::string title = picture::Display.picture != nullptr
                                ? "Grupmark - " + picture::Display.description
                                : std::string("Grupmark");
  SDL_SetWindowTitle(Win.window, title.c_str());
}

void Compose(const picture::WindowRect& rect) {
  picture::ComposeScreen(ViewBuffer(), Frame.layer, Win.scale, SurfaceBuffer(), rect);
}

bool Overlap(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The levels the host draws from: the program's, kept with its picture.
picture::PictureLevels& Levels() {
  static picture::PictureLevels own;
  return picture::Display.levels != nullptr ? *picture::Display.levels : own;
}

// Window pixels the view moved by since it was drawn, when that is all that changed and it
// moved by whole window pixels: what stays in sight is moved, and only what comes into sight
// drawn (a pan step of 80 screen pixels draws a sixth of the window).
bool FindWholeShift(const picture::PictureView& view, int& dx, int& dy) {
  const picture::PictureView& was = Frame.drawn;
  if (view.factor != was.factor || !std::equal(view.toPicture, view.toPicture + 9, was.toPicture))
    return false;
  const double step = view.factor / Win.scale;
  const double x = (view.originX - was.originX) / step, y = (view.originY - was.originY) / step;
  if (!(std::fabs(x) < Frame.width && std::fabs(y) < Frame.height)) return false;
  dx = static_cast<int>(std::lround(x));
  dy = static_cast<int>(std::lround(y));
  return std::fabs(x - dx) < 1e-6 && std::fabs(y - dy) < 1e-6;
}

// Moves the view image so that window pixel (x, y) shows what (x + dx, y + dy) showed, and
// draws what came into sight.
void ShiftView(const picture::PictureView& view, int dx, int dy) {
  const int w = Frame.width, h = Frame.height;
  const std::size_t keep = static_cast<std::size_t>(w - std::abs(dx));
  const auto row = [&](int y) { return Frame.view.pixels + static_cast<std::size_t>(y) * w; };
  const auto move = [&](int y) {
    std::memmove(row(y) + std::max(0, -dx), row(y + dy) + std::max(0, dx),
                 keep * sizeof(std::uint32_t));
  };
  if (dy >= 0) {
    for (int y = 0; y + dy < h; ++y) move(y);
  } else {
    for (int y = h - 1; y + dy >= 0; --y) move(y);
  }
  const picture::Picture& shown = *picture::Display.picture;
  if (dx != 0)
    picture::RenderView(shown, Levels(), view, Win.scale, ViewBuffer(),
                        picture::WindowRect{dx > 0 ? w - dx : 0, 0, std::abs(dx), h});
  if (dy != 0)
    picture::RenderView(shown, Levels(), view, Win.scale, ViewBuffer(),
                        picture::WindowRect{0, dy > 0 ? h - dy : 0, w, std::abs(dy)});
}

bool Inside(const SDL_Rect& r, int x, int y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

std::uint32_t& SurfacePixel(int x, int y) {
  auto* row = static_cast<std::uint8_t*>(Win.surface->pixels) +
              static_cast<std::ptrdiff_t>(y) * Win.surface->pitch;
  return reinterpret_cast<std::uint32_t*>(row)[x];
}

// The calibre's circle about the intersection, each pixel the inverse of what lies under it.
// What it covered is put back first, where this frame did not compose it anew.
void FinishCalibreCircle(const PictureFrame& frame, std::vector<SDL_Rect>& sent) {
  const bool touched = [&] {
    if (Frame.circlePixels.empty()) return false;
    for (const SDL_Rect& rect : sent)
      if (Overlap(rect, Frame.circle)) return true;
    return false;
  }();
  if (!frame.circleDue && !touched && !frame.whole) return;
  if (!frame.whole && !Frame.circlePixels.empty()) {
    const std::vector<SDL_Rect> composed = sent;
    for (std::size_t i = 0; i < Frame.circlePixels.size(); ++i) {
      const auto [x, y] = Frame.circlePixels[i];
      bool fresh = false;
      for (const SDL_Rect& rect : composed) fresh = fresh || Inside(rect, x, y);
      if (!fresh) SurfacePixel(x, y) = Frame.circleUnder[i];
    }
    sent.push_back(Frame.circle);
  }
  Frame.circlePixels.clear();
  Frame.circleUnder.clear();
  Frame.circleX = picture::Display.intersectionX;
  Frame.circleY = picture::Display.intersectionY;
  Frame.circleRadius = picture::Display.calibreRadius;
  Frame.circlePixels = picture::CalibreCirclePixels(
      Win.scale, Frame.circleX, Frame.circleY, Frame.circleRadius, Win.surface->w, Win.surface->h);
  if (Frame.circlePixels.empty()) return;
  int left = Win.surface->w, top = Win.surface->h, right = -1, bottom = -1;
  for (const auto& [x, y] : Frame.circlePixels) {
    std::uint32_t& pixel = SurfacePixel(x, y);
    Frame.circleUnder.push_back(pixel);
    pixel = picture::InvertPushed(pixel);
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  Frame.circle = SDL_Rect{left, top, right - left + 1, bottom - top + 1};
  sent.push_back(Frame.circle);
}

}  // namespace

PictureFrame PreparePictureFrame() {
  PictureFrame frame;
  Frame.composed = false;
  SetTitle();
  frame.on = PictureScreenShown() && SurfaceTakesPicture();
  frame.whole = frame.on != Frame.showing;
  Frame.showing = frame.on;
  if (!frame.on) {
    if (Frame.view.pixels != nullptr) ForgetPictureFrame();
    return frame;
  }
  const picture::PictureView& view = picture::Display.view;
  const bool samePicture = Frame.pixels == picture::Display.picture->pixels.get() &&
                           Frame.width == Win.surface->w && Frame.height == Win.surface->h;
  Frame.layer = CurrentScreenLayer();
  int dx = 0, dy = 0;
  if (samePicture && FindWholeShift(view, dx, dy)) {
    if (dx != 0 || dy != 0) {
      ShiftView(view, dx, dy);
      Frame.drawn = view;
      frame.whole = true;
    }
  } else {
    Frame.pixels = picture::Display.picture->pixels.get();
    Frame.drawn = view;
    Frame.width = Win.surface->w;
    Frame.height = Win.surface->h;
    AllocateViewPixels(Frame.view, static_cast<std::size_t>(Frame.width) * Frame.height);
    // The window composed band by band as the view is drawn, on the threads that draw it, while
    // each band is in their caches: a zoom step's view drawn and composed in 2.6 ms instead of
    // 3.0 (16 steps in and out, in turns).
    picture::RenderView(*picture::Display.picture, Levels(), view, Win.scale, ViewBuffer(),
                        picture::WindowRect{0, 0, Frame.width, Frame.height},
                        [](const picture::WindowRect& band) { Compose(band); });
    Frame.composed = true;
    frame.whole = true;
    LetGoOfUnreadPictureCopies();
  }
  const bool moved = picture::Display.intersectionX != Frame.loupeX ||
                     picture::Display.intersectionY != Frame.loupeY ||
                     picture::Display.loupeMagnification != Frame.loupeMagnification;
  frame.loupeDue = picture::Display.loupe != Frame.loupeShown || (picture::Display.loupe && moved);
  frame.circleDue = picture::Display.calibreRadius != Frame.circleRadius ||
                    (Frame.circleRadius > 0 && (picture::Display.intersectionX != Frame.circleX ||
                                                picture::Display.intersectionY != Frame.circleY));
  return frame;
}

void AddPictureTextChanges(bool whole, std::vector<SDL_Rect>& changed) {
  const int cellHeight = Video.mode->cellHeight;
  for (int row = 0; row < kTextRows; ++row) {
    // As PreparePictureFrame took them for this frame.
    const std::uint8_t* shaded = Frame.layer.textCells + row * kTextColumns;
    for (int column = 0; column < kTextColumns; ++column) {
      if (Frame.textCells[row][column] == shaded[column]) continue;
      Frame.textCells[row][column] = shaded[column];
      if (!whole) changed.push_back(SDL_Rect{column * 8, row * cellHeight, 8, cellHeight});
    }
  }
}

void ComposePictureArea(const SDL_Rect& area) {
  if (Frame.composed) return;
  const int k = Win.scale;
  Compose(picture::WindowRect{area.x * k, area.y * k, area.w * k, area.h * k});
}

void FinishPictureFrame(const PictureFrame& frame, std::vector<SDL_Rect>& sent) {
  Frame.composed = false;
  if (!frame.on) return;
  FinishCalibreCircle(frame, sent);
  const bool touched = [&] {
    for (const SDL_Rect& rect : sent)
      if (Frame.loupeShown && Overlap(rect, Frame.loupe)) return true;
    return false;
  }();
  if (!frame.loupeDue && !touched && !frame.whole) return;
  const picture::WindowRect place = picture::PlaceLoupe(
      Win.scale, picture::Display.intersectionX, picture::Display.intersectionY, &Frame.layer);
  const SDL_Rect next{place.x, place.y, place.width, place.height};
  const bool same = picture::Display.loupe && Frame.loupeShown && next.x == Frame.loupe.x &&
                    next.y == Frame.loupe.y && next.w == Frame.loupe.w && next.h == Frame.loupe.h;
  // Where the loupe was, the window shows the screen over the picture again; a loupe drawn in
  // the same place covers all of it.
  if (Frame.loupeShown && !frame.whole && !same) {
    const SDL_Rect& old = Frame.loupe;
    Compose(picture::WindowRect{old.x, old.y, old.w, old.h});
    sent.push_back(old);
  }
  Frame.loupeShown = picture::Display.loupe;
  Frame.loupeX = picture::Display.intersectionX;
  Frame.loupeY = picture::Display.intersectionY;
  Frame.loupeMagnification = picture::Display.loupeMagnification;
  if (!Frame.loupeShown) return;
  picture::RenderLoupe(*picture::Display.picture, Levels(), picture::Display.view, Win.scale,
                       Frame.loupeX, Frame.loupeY, Frame.loupeMagnification, place,
                       Frame.loupeImage, SurfaceBuffer());
  Frame.loupe = next;
  sent.push_back(Frame.loupe);
}

void WatchPictureLoading() {
  picture::SetPixelsNearlyInHook(WakeHostWait);
}

void LetGoOfUnreadPictureCopies() {
  if (picture::Display.picture != nullptr && picture::Display.levels != nullptr)
    picture::LetGoOfUnreadCopies(*picture::Display.picture, *picture::Display.levels,
                                 picture::Display.view, Win.scale);
}

void ForgetPictureFrame() {
  FreeViewPixels(Frame.view);
  Frame = PictureFrameState{};
  Frame.titleChanges = picture::Display.changes;
}
