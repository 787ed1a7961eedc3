// Synthetic pictures of a shot target with the truth beside them: a sheet of known size with
// scoring rings and a black aiming mark, holes with torn edges and grey wipe rings at known
// places, drawn either as a flat scan or as a phone photo of the sheet lying on a table (a
// pinhole camera at a known tilt, uneven light, noise, JPEG with an EXIF orientation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/picture_fixtures.h"

namespace target_photos {

// A hole: its centre on the sheet in millimetres from the sheet's centre, x right, y up.
struct TargetHole {
  double x = 0, y = 0;
  double diameter = 7.62;
  int hole = 0;  // holes that touch or overlap share this number
};

struct TargetDesign {
  double sheetWidth = 210, sheetHeight = 297;  // millimetres, as the sheet is printed
  double markDiameter = 80;                    // the black aiming mark
  std::vector<double> ringDiameters;           // ring lines, black on paper, white on the mark
  double lineWidth = 0.35;
  std::vector<TargetHole> holes;
};

// An A4 or letter target with rings every 16 mm of diameter up to 160 mm and no holes.
TargetDesign BlankTarget(bool letter = false);
// The holes every accuracy picture carries, all of one calibre: on white paper, on the black
// mark, on a ring line, on a white ring inside the mark, across the mark's edge, a touching
// pair and an overlapping pair (a ragged figure eight), one near the sheet's corner.
std::vector<TargetHole> StandardHoles(double calibre);

struct PhotoSettings {
  int width = 4000, height = 3000;  // as stored; the picture is shown turned by orientation
  int orientation = 6;              // EXIF: 6 shows the stored picture turned a quarter right
  double tilt = 20;                 // degrees between the camera's axis and the sheet's normal
  double rotation = 4;              // degrees the sheet is turned in the picture
  double fill = 0.78;               // of the picture's height the sheet spans at no tilt
  double light = 0.4;               // how much darker the dimmest corner is than the brightest
  double noise = 3;                 // grey levels, standard deviation
  int quality = 90;                 // JPEG
};

struct TargetPicture {
  TestImage image;  // as shown (oriented)
  // Truth: the sheet's corners as printed (top-left, top-right, bottom-right, bottom-left) in
  // picture coordinates (pixel (i, j) covers [i, i+1) x [j, j+1)), the holes on the sheet.
  double corners[4][2] = {};
  std::vector<TargetHole> holes;
  double sheetWidth = 0, sheetHeight = 0;  // as printed
  double dpi = 0;                          // scans: the resolution; photos: 0
  int orientation = 1;                     // photos: the EXIF orientation to store with
  int quality = 90;
};

// A flat scan of the whole sheet at dpi, lit evenly, a little noise; holes show a grey backing.
TargetPicture RenderScan(const TargetDesign& design, double dpi, std::uint32_t seed = 1);
// A phone photo of the sheet on a wooden table; holes show the table.
TargetPicture RenderPhoto(const TargetDesign& design, const PhotoSettings& settings,
                          std::uint32_t seed = 1);

// The file: scans as PNG with their resolution, photos as JPEG with the EXIF orientation and
// 72 dpi, stored turned so that the orientation shows target.image.
std::vector<unsigned char> EncodeTargetPicture(const TargetPicture& target);
// The truth as JSON: {"width":..., "height":..., "sheet": [w, h], "dpi": ..., "corners":
// [[x, y], ...], "holes": [{"x":..., "y":..., "diameter":..., "hole": n}, ...]}.
std::string DescribeTruth(const TargetPicture& target);

// Writes the file at path and the truth beside it (path + ".json"); false when either fails.
bool WriteTargetPicture(const TargetPicture& target, const std::string& path);

}  // namespace target_photos
