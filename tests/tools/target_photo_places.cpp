// Where a generated photo's corners and holes show in the window, for the window tests that
// mark them with the mouse: read from the photo's truth (PICTURE.json), through the views the
// program makes (the picture fitted as it is, and fitted whole through the sheet's plane), and
// after zoom steps in about each place. Prints, one a line:
//   picture W H
//   corner I X Y ZX ZY   the corner's screen pixel at the fit, and after the steps about it
//   hole I X Y ZX ZY     a hole's screen pixel in the plane's whole view, and after the steps
//   aim X Y ZX ZY        the sheet's centre, the same way
//   truth I MMX MMY      a hole's centre on the sheet
// Usage: target_photo_places PICTURE.json STEPS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/picture_view.h"
#include "plane/plane_view.h"
#include "plane/target_plane.h"
#include "tests/target_photos/truth_numbers.h"

namespace {

struct Pixel {
  int x, y;
};

Pixel PixelOf(const picture::PictureView& view, picture::PicturePoint point) {
  const picture::PicturePoint s = picture::MapPictureToScreen(view, point);
  return {static_cast<int>(s.x), static_cast<int>(s.y)};
}

// The place's pixel in view, and in view zoomed steps in about that pixel.
void Print(const char* what, int index, const picture::PictureView& view,
           picture::PicturePoint point, int steps) {
  const Pixel at = PixelOf(view, point);
  picture::PictureView zoomed = view;
  for (int i = 0; i < steps; ++i) picture::ZoomView(zoomed, picture::ZoomDirection::In, at.x, at.y);
  const Pixel close = PixelOf(zoomed, point);
  if (index >= 0)
    std::printf("%s %d %d %d %d %d\n", what, index, at.x, at.y, close.x, close.y);
  else
    std::printf("%s %d %d %d %d\n", what, at.x, at.y, close.x, close.y);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: target_photo_places PICTURE.json STEPS\n");
    return 2;
  }
  std::ifstream file(argv[1]);
  std::stringstream read;
  read << file.rdbuf();
  const std::string truth = read.str();
  const int steps = std::atoi(argv[2]);
  const std::vector<double> width = target_photos::TruthNumbers(truth, "width", 0, 1);
  const std::vector<double> height = target_photos::TruthNumbers(truth, "height", 0, 1);
  const std::vector<double> sheet = target_photos::TruthNumbers(truth, "sheet", 0, 2);
  const std::vector<double> corners = target_photos::TruthNumbers(truth, "corners", 0, 8);
  if (width.size() != 1 || height.size() != 1 || sheet.size() != 2 || corners.size() != 8) {
    std::fprintf(stderr, "target_photo_places: %s is no truth of a photo\n", argv[1]);
    return 1;
  }
  const int w = static_cast<int>(width[0]), h = static_cast<int>(height[0]);
  std::printf("picture %d %d\n", w, h);
  picture::PicturePoint given[4];
  const picture::PictureView fit = picture::FitView(w, h);
  for (int i = 0; i < 4; ++i) {
    given[i] = {corners[2 * i], corners[2 * i + 1]};
    Print("corner", i + 1, fit, given[i], steps);
  }
  plane::TargetPlane sheetPlane;
  std::string reason;
  if (!plane::MakeRectanglePlane(given, sheet[0], sheet[1], w, h, sheetPlane, reason)) {
    std::fprintf(stderr, "target_photo_places: %s\n", reason.c_str());
    return 1;
  }
  const picture::PictureView whole = plane::MakePlaneView(sheetPlane, w, h);
  std::size_t at = truth.find("\"holes\":");
  for (int i = 1; at != std::string::npos; ++i) {
    const std::vector<double> x = target_photos::TruthNumbers(truth, "x", at, 1),
                              y = target_photos::TruthNumbers(truth, "y", at, 1);
    if (x.size() != 1 || y.size() != 1) break;
    Print("hole", i, whole, plane::MapToPicture(sheetPlane, {x[0], y[0]}), steps);
    std::printf("truth %d %.4f %.4f\n", i, x[0], y[0]);
    at = truth.find("\"hole\":", truth.find("\"x\":", at));
    if (at != std::string::npos) at = truth.find('}', at);
    if (at != std::string::npos && truth.find("\"x\":", at) == std::string::npos)
      at = std::string::npos;
  }
  Print("aim", -1, whole, plane::MapToPicture(sheetPlane, {0, 0}), steps);
  return 0;
}
