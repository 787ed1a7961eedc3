#include "picture_marking/shown_picture.h"

#include <utility>

#include "picture/picture_display.h"

ShownPictureRecord ShownPicture;

bool OpenShownPicture(const std::string& path, std::string& reason) {
  picture::Picture loaded;
  if (!picture::LoadPicture(path, loaded, reason)) return false;
  picture::MarkedLength marked;
  const bool remembered = picture::LoadMarkedLength(path, loaded, marked);
  ShownPicture.scale =
      picture::ChooseScale(remembered ? &marked : nullptr, ShownPicture.commandLineDpi, loaded);
  ShownPicture.view = picture::FitView(loaded.width, loaded.height);
  ShownPicture.picture = std::move(loaded);
  ShownPicture.path = path;
  ShownPicture.shown = true;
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
