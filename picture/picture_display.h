// The picture as the program hands it to the host to draw behind the screen: the host reads
// this record at every frame and nothing else of the program's.
#pragma once

#include <string>

#include "picture/picture_file.h"
#include "picture/picture_render.h"
#include "picture/picture_view.h"

namespace picture {

struct DisplayRecord {
  const Picture* picture = nullptr;  // the picture behind the screen; null when none is shown
  PictureLevels* levels = nullptr;   // its reduced copies, kept with it, for the host to draw from
  PictureView view;
  bool loupe = false;
  int loupeMagnification = kLoupeMagnification;
  int intersectionX = kScreenWidth / 2;  // the screen pixel the loupe magnifies
  int intersectionY = kScreenHeight / 2;
  // The circle of the shots' calibre about the intersection, its radius in screen pixels
  // (fractions included); 0: none.
  double calibreRadius = 0;
  std::string description;  // for the window title: "target.jpg - 600 dpi from the file"
  unsigned changes = 0;     // counts every change of picture, view, loupe and description
};
extern DisplayRecord Display;

}  // namespace picture
