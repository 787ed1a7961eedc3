// Writes a synthetic target picture and, beside it as PICTURE.json, the truth: the sheet's
// corners in the picture and every hole's centre on the sheet.
// Usage: make_target_photo OUT [--scan DPI | --photo WxH] [--tilt DEG] [--rotation DEG]
//                          [--letter] [--calibre MM] [--no-holes] [--seed N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/target_photos/target_photo.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_target_photo OUT [--scan DPI | --photo WxH] [--tilt DEG] "
                 "[--rotation DEG] [--letter] [--calibre MM] [--no-holes] [--seed N]\n");
    return 2;
  }
  const std::string out = argv[1];
  double dpi = 0, calibre = 7.62;
  bool letter = false, holes = true;
  unsigned seed = 1;
  target_photos::PhotoSettings photo;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (option == "--scan") {
      dpi = std::atof(value), ++i;
    } else if (option == "--photo") {
      if (std::sscanf(value, "%dx%d", &photo.width, &photo.height) != 2) return 2;
      ++i;
    } else if (option == "--tilt") {
      photo.tilt = std::atof(value), ++i;
    } else if (option == "--rotation") {
      photo.rotation = std::atof(value), ++i;
    } else if (option == "--calibre") {
      calibre = std::atof(value), ++i;
    } else if (option == "--seed") {
      seed = static_cast<unsigned>(std::atoi(value)), ++i;
    } else if (option == "--letter") {
      letter = true;
    } else if (option == "--no-holes") {
      holes = false;
    } else {
      std::fprintf(stderr, "make_target_photo: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  target_photos::TargetDesign design = target_photos::BlankTarget(letter);
  if (holes) design.holes = target_photos::StandardHoles(calibre);
  const target_photos::TargetPicture target = dpi > 0
                                                  ? target_photos::RenderScan(design, dpi, seed)
                                                  : target_photos::RenderPhoto(design, photo, seed);
  if (!target_photos::WriteTargetPicture(target, out)) {
    std::fprintf(stderr, "make_target_photo: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
