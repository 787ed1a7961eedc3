#include "picture_marking/shown_picture.h"

#include <cstdio>
#include <utility>

#include "picture/picture_display.h"

ShownPictureRecord ShownPicture;

namespace {

// The picture just read as the shown one: its scale and the view that fits it.
void TakePicture(const std::string& path) {
  const picture::Picture& loaded = ShownPicture.picture;
  picture::MarkedLength marked;
  const bool remembered = picture::LoadMarkedLength(path, loaded, marked);
  ShownPicture.scale =
      picture::ChooseScale(remembered ? &marked : nullptr, ShownPicture.commandLineDpi, loaded);
  ShownPicture.view = picture::FitView(loaded.width, loaded.height);
  ShownPicture.path = path;
  ShownPicture.shown = true;
}

}  // namespace

bool OpenShownPicture(const std::string& path, std::string& reason) {
  // One picture in memory at a time: the shown one goes before the new one is read (which
  // lets go of what it is read into first), and is read again when the new one cannot be used.
  picture::Display.picture = nullptr;
  const int width = ShownPicture.picture.width, height = ShownPicture.picture.height;
  if (!picture::LoadPicture(path, ShownPicture.picture, reason)) {
    std::string again;
    if (ShownPicture.shown &&
        !picture::LoadPicture(ShownPicture.path, ShownPicture.picture, again)) {
      std::fprintf(stderr, "grupmark: %s: %s\n", ShownPicture.path.c_str(), again.c_str());
      ShownPicture.shown = false;
    }
    // Read again as it was, it keeps its view and scale; changed meanwhile, it is taken anew.
    if (ShownPicture.shown &&
        (ShownPicture.picture.width != width || ShownPicture.picture.height != height))
      TakePicture(ShownPicture.path);
    HandShownPictureToHost();
    return false;
  }
  TakePicture(path);
  HandShownPictureToHost();
  return true;
}

std::string DescribeShownPicture() {
  if (!ShownPicture.shown) return {};
  const std::size_t slash = ShownPicture.path.rfind('/');
  const std::string name =
      slash == std::string::npos ? ShownPicture.path : ShownPicture.path.substr(slash + 1);
  return name + " - " + picture::DescribeScale(ShownPicture.scale);
}

void HandShownPictureToHost() {
  picture::Display.picture = ShownPicture.shown ? &ShownPicture.picture : nullptr;
  picture::Display.view = ShownPicture.view;
  picture::Display.loupe = ShownPicture.loupe;
  picture::Display.description = DescribeShownPicture();
  ++picture::Display.changes;
}
