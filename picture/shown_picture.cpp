/*
 * Keeps the one picture on show, with its scale and view, in a global record that is replaced only
 * once a new picture has loaded.
 */
#include "picture/shown_picture.h"

#include <utility>

namespace picture {

ShownPictureRecord ShownPicture;

bool OpenShownPicture(const std::string& path, std::string& reason) {
  // Loaded into a local, so a failed load leaves the picture on show as it was.
  Picture loaded;
  if (!LoadPicture(path, loaded, reason)) return false;
  MarkedLength marked;
  const bool remembered = LoadMarkedLength(path, loaded, marked);
  ShownPicture.scale =
      ChooseScale(remembered ? &marked : nullptr, ShownPicture.commandLineDpi, loaded);
  ShownPicture.view = FitView(loaded.width, loaded.height);
  // Moved only now, because the scale and the view above still read from loaded.
  ShownPicture.picture = std::move(loaded);
  ShownPicture.path = path;
  ShownPicture.shown = true;
  ++ShownPicture.changes;
  return true;
}

std::string DescribeShownPicture() {
  if (!ShownPicture.shown) return {};
  const std::size_t slash = ShownPicture.path.rfind('/');
  const std::string name =
      slash == std::string::npos ? ShownPicture.path : ShownPicture.path.substr(slash + 1);
  return name + " - " + DescribeScale(ShownPicture.scale);
}

}  // namespace picture
