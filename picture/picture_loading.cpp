#include "picture/picture_loading.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "picture/decoders.h"
#include "picture/picture_scale.h"

namespace picture {

namespace {

using ReducedEntry = bool (*)(const char*, int, Picture*, Picture*, std::string*);
using IntoEntry = bool (*)(const char*, int, int, std::uint8_t*, const std::atomic<bool>*,
                           void (*)(int), std::string*);

// The load going on: its thread fills `pixels` from the file held open as fd (read again
// through /proc/self/fd, so that a file renamed over meanwhile changes nothing).
struct LoadingRecord {
  std::thread worker;
  std::atomic<bool> cancel{false};
  std::atomic<bool> nearlyIn{false};
  int nearlyInRows = 0;  // the stored rows in that make it nearly in
  const std::uint8_t* pixels = nullptr;
  int fd = -1;
  std::string path, reason;
  bool failed = false;
};
LoadingRecord Loading;
std::atomic<void (*)()> NearlyInHook{nullptr};

// On the loading thread, as the rows come.
void RowsIn(int rows) {
  if (rows < Loading.nearlyInRows || Loading.nearlyIn.exchange(true)) return;
  if (void (*hook)() = NearlyInHook.load(); hook != nullptr) hook();
}

void Finish() {
  if (Loading.worker.joinable()) Loading.worker.join();
  if (Loading.fd >= 0) close(Loading.fd);
  Loading.fd = -1;
  if (Loading.failed && !Loading.cancel.load())
    std::fprintf(stderr, "grupmark: %s: %s; only its reduced copy is shown\n", Loading.path.c_str(),
                 Loading.reason.c_str());
  Loading.pixels = nullptr;
  Loading.failed = false;
  Loading.cancel = false;
  Loading.nearlyIn = false;
}

// The copy the first view reads while the pixels come (0: none, the picture read whole at
// once): fitted as it is at kUsualWindowScale, a copy stepped 1 to 2 pixels from 4 picture
// pixels a window pixel on; through the plane of a remembered rectangle, from 2 on, the
// rectangle's extent fitted. At most 3: libjpeg scales by 1/8 at the most.
int FirstViewLevel(const std::string& path, const Picture& facts) {
  if (static_cast<std::int64_t>(facts.width) * facts.height < kLeastPixelsLoadedLater) return 0;
  const double windowWidth = kScreenWidth * kUsualWindowScale;
  const double windowHeight = kScreenHeight * kUsualWindowScale;
  double step = std::max(facts.width / windowWidth, facts.height / windowHeight), least = 4;
  PictureMarks marks;
  if (LoadPictureMarks(path, facts, marks) && marks.hasRectangle) {
    double left = facts.width, right = 0, top = facts.height, bottom = 0;
    for (const PicturePoint& c : marks.rectangle.corners) {
      left = std::min(left, c.x), right = std::max(right, c.x);
      top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
    step = std::max((right - left) / windowWidth, (bottom - top) / windowHeight);
    least = 2;
  }
  if (!(step >= least)) return 0;
  return std::min(3, static_cast<int>(std::log2(std::min(step, 1e9))));
}

template <typename Entry>
Entry FindEntry(Entry linked, const char* name, std::string& reason) {
  if (linked != nullptr) return linked;
  return reinterpret_cast<Entry>(FindPictureModuleEntry(name, reason));
}

void StopAnyLoading() {
  Loading.cancel = true;
  Finish();
}

}  // namespace

bool PixelsComing(const Picture& picture) {
  return Loading.pixels != nullptr && Loading.pixels == picture.pixels.get();
}

void StopLoadingPicture(const Picture& picture) {
  if (PixelsComing(picture)) StopAnyLoading();
}

bool PixelsNearlyIn(const Picture& picture) {
  return !PixelsComing(picture) || Loading.nearlyIn.load();
}

void SetPixelsNearlyInHook(void (*hook)()) {
  NearlyInHook = hook;
}

void AwaitPixels(const Picture& picture) {
  if (PixelsComing(picture)) Finish();
}

bool StartLoadingPicture(const std::string& path, Picture& picture, PictureLevels& levels,
                         std::string& reason) {
  StopLoadingPicture(picture);
  levels = PictureLevels{};
  const auto reduced = FindEntry(GrupmarkDecodeReduced, "GrupmarkDecodeReduced", reason);
  const auto into = FindEntry(GrupmarkDecodeInto, "GrupmarkDecodeInto", reason);
  int fd = -1;
  if (reduced != nullptr && into != nullptr)
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return LoadPicture(path, picture, reason);
  const std::string held = "/proc/self/fd/" + std::to_string(fd);
  // The header first, for the copy the first view reads.
  picture = Picture{};
  Picture copy;
  reason.clear();
  if (!reduced(held.c_str(), 0, &picture, &copy, &reason) ||
      picture.format != PictureFormat::Jpeg) {
    close(fd);
    return LoadPicture(path, picture, reason);
  }
  const int level = FirstViewLevel(path, picture);
  // The scaled decode reads every coefficient, so that a damaged file fails here, before
  // anything is kept.
  if (level == 0 || !reduced(held.c_str(), level, &picture, &copy, &reason) ||
      copy.pixels == nullptr || picture.pixels == nullptr) {
    // Read whole at once, or a failure worded as the whole read words it.
    close(fd);
    return LoadPicture(path, picture, reason);
  }
  KeepReducedCopy(picture, levels, level, std::move(copy));
  static const bool stopsAtExit = std::atexit(StopAnyLoading) == 0;
  (void)stopsAtExit;
  Loading.fd = fd;
  Loading.path = path;
  Loading.pixels = picture.pixels.get();
  Loading.nearlyInRows = picture.storedHeight - picture.storedHeight / 8;
  Loading.worker = std::thread([held, into, target = picture.pixels.get(), w = picture.storedWidth,
                                h = picture.storedHeight] {
    std::string why;
    if (!into(held.c_str(), w, h, target, &Loading.cancel, RowsIn, &why)) {
      std::fill_n(target, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * kPixelBytes,
                  std::uint8_t{0x80});
      Loading.reason = why.empty() ? "cannot be read" : why;
      Loading.failed = true;
    }
  });
  return true;
}

}  // namespace picture
