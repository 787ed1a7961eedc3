/*
 * Loads whole pictures through decoders that are either linked in or found in a module at run
 * time, and relates the stored pixel buffer to the picture as the user sees it. Module lookups
 * share a small table that outlives each call, so a module is opened once and its handle stays
 * open. The coordinate functions only read the sizes and orientation, so they need a picture whose
 * header has been decoded.
 */
#include "picture/picture_file.h"

#include <dlfcn.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "common/installed_files.h"
#include "picture/decoders.h"
#include "picture/picture_loading.h"

namespace picture {

namespace {

// The decoders live in a module of their own, loaded at the first picture: a run without a
// picture loads none of the image libraries. Programs that link the decoders in (the tests,
// the fuzz target, the picture benchmark) call them directly.
using DecodeEntry = bool (*)(const char*, Picture*, std::string*);

}  // namespace

namespace {

struct LoadedModule {
  std::string name;
  void* handle = nullptr;  // null once tried: missing
};

}  // namespace

void* FindModuleEntry(const char* module, const char* name, std::string& reason) {
  // One slot for each distinct module name; a third name is refused with a reason.
  static LoadedModule loaded[2];
  LoadedModule* slot = nullptr;
  // Slots fill from the front, so a module's own slot is met before any empty one.
  for (LoadedModule& m : loaded)
    if (slot == nullptr && (m.name == module || m.name.empty())) slot = &m;
  if (slot == nullptr) {
    reason = std::string(module) + " cannot be loaded";
    return nullptr;
  }
  if (slot->name.empty()) {
    // Named before the search, so a module that fails to open is not looked for again.
    slot->name = module;
    for (const std::string& path :
         common::InstalledFilePaths(module, common::InstallFolder::Library)) {
      slot->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (slot->handle != nullptr) break;
    }
  }
  void* entry = slot->handle != nullptr ? dlsym(slot->handle, name) : nullptr;
  if (entry == nullptr)
    reason = std::string(module) +
             (slot->handle != nullptr ? " lacks " + std::string(name) : std::string(" is missing"));
  return entry;
}

void* FindPictureModuleEntry(const char* name, std::string& reason) {
  void* entry = FindModuleEntry(kModuleName, name, reason);
  // Matches the exact wording FindModuleEntry gives; change both together.
  if (entry == nullptr && reason == std::string(kModuleName) + " is missing")
    reason = "pictures cannot be read here (" + reason + ")";
  return entry;
}

namespace {

DecodeEntry FindDecoders(std::string& reason) {
  if (GrupmarkDecodePicture != nullptr) return GrupmarkDecodePicture;
  // dlsym gives an untyped address, so DecodeEntry must match the function's real signature.
  return reinterpret_cast<DecodeEntry>(FindPictureModuleEntry("GrupmarkDecodePicture", reason));
}

}  // namespace

bool LoadPicture(const std::string& path, Picture& picture, std::string& reason) {
  // Before the buffer is released: a loading thread may still be writing into it.
  StopLoadingPicture(picture);
  picture = Picture{};
  reason.clear();
  const DecodeEntry decode = FindDecoders(reason);
  return decode != nullptr && decode(path.c_str(), &picture, &reason);
}

// Points are continuous, hence w - x and not w - 1 - x. With 4 x 3 stored and orientation 6, (0.5,
// 0.5) goes to (2.5, 0.5).
PicturePoint MapStoredToOriented(const Picture& picture, PicturePoint s) {
  const double w = picture.storedWidth, h = picture.storedHeight;
  switch (picture.orientation) {
    case 2:
      return {w - s.x, s.y};
    case 3:
      return {w - s.x, h - s.y};
    case 4:
      return {s.x, h - s.y};
    case 5:
      return {s.y, s.x};
    case 6:
      return {h - s.y, s.x};
    case 7:
      return {h - s.y, w - s.x};
    case 8:
      return {s.y, w - s.x};
    default:
      return s;
  }
}

// Undoes MapStoredToOriented. Only 6 and 8 differ in form from it, as quarter turns are not their
// own inverse.
PicturePoint MapOrientedToStored(const Picture& picture, PicturePoint o) {
  const double w = picture.storedWidth, h = picture.storedHeight;
  switch (picture.orientation) {
    case 2:
      return {w - o.x, o.y};
    case 3:
      return {w - o.x, h - o.y};
    case 4:
      return {o.x, h - o.y};
    case 5:
      return {o.y, o.x};
    case 6:
      return {o.y, h - o.x};
    case 7:
      return {w - o.y, h - o.x};
    case 8:
      return {w - o.y, o.x};
    default:
      return o;
  }
}

// The same mapping in whole pixels, hence the - 1. With 4 x 3 stored and orientation 6: first 8,
// right -4, down 1, so oriented (2, 0) is stored pixel 0.
PixelSteps FindPixelSteps(const Picture& picture) {
  const std::ptrdiff_t w = picture.storedWidth, h = picture.storedHeight;
  const std::ptrdiff_t lastColumn = w - 1, lastRow = (h - 1) * w;
  switch (picture.orientation) {
    case 2:
      return {lastColumn, -1, w};
    case 3:
      return {lastRow + lastColumn, -1, -w};
    case 4:
      return {lastRow, 1, -w};
    case 5:
      return {0, w, 1};
    case 6:
      return {lastRow, -w, 1};
    case 7:
      return {lastRow + lastColumn, -w, -1};
    case 8:
      return {lastColumn, w, -1};
    default:
      return {0, 1, w};
  }
}

std::uint32_t ReadOrientedPixel(const Picture& picture, int x, int y) {
  const PixelSteps steps = FindPixelSteps(picture);
  // Steps may be negative, so the sum is made signed and cast only once it is a valid index.
  const auto index =
      static_cast<std::size_t>(steps.first + x * steps.stepRight + y * steps.stepDown);
  return ReadPixel(picture.pixels.get() + index * kPixelBytes);
}

}  // namespace picture
