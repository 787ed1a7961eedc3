// Finding the shots' holes in a picture of a target: each shot's centre on the target's plane,
// the shots its hole holds (touching and overlapping holes are split by their shape and the
// calibre) and a confidence. The work is done with OpenCV inside the picture module; FindHoles
// reaches it there (or linked in), so the marking program loads no image library of its own.
#pragma once

#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "plane/target_plane.h"

namespace holes {

// A rectangle of the target's plane, millimetres, x to the right and y up.
struct PlaneRegion {
  double left = 0, bottom = 0, right = 0, top = 0;
};

struct HoleSearch {
  // The whole picture: for a plane from a rectangle the rectangle itself (what lies beyond a
  // sheet is the table), for a scale the picture's bounds. Else region.
  bool wholePicture = true;
  PlaneRegion region;
  double calibre = 0;  // millimetres; 0: estimated from the clean round holes
};

// Calibres the finder takes, millimetres.
inline constexpr double kMinCalibre = 2;
inline constexpr double kMaxCalibre = 30;

// One shot.
struct FoundShot {
  plane::PlanePoint centre;  // millimetres on the plane
  int hole = 0;              // its hole, numbered from 1: the shots of a split hole share it
  int shots = 1;             // how many shots that hole holds
  double confidence = 0;     // 0 to 1: how well round holes of the calibre explain the hole
};

struct HoleReport {
  std::vector<FoundShot> shots;  // by hole, top to bottom and left to right on the plane
  int holes = 0;                 // holes found; shots.size() of them hold shots.size() shots
  int splitHoles = 0;            // holes that hold more than one shot
  double calibre = 0;            // the calibre used, millimetres
  bool calibreEstimated = false;
  PlaneRegion region;  // what was searched
};

// Finds the holes in the picture. False with a short reason ("no plane", "the calibre must be
// 2 to 30 mm", "the region lies off the picture", or the module's absence) and report empty.
bool FindHoles(const picture::Picture& picture, const plane::TargetPlane& plane,
               const HoleSearch& search, HoleReport& report, std::string& reason);

// The same work, inside the module (hole_detection.cpp).
bool DetectHoles(const picture::Picture& picture, const plane::TargetPlane& plane,
                 const HoleSearch& search, HoleReport& report, std::string& reason);

}  // namespace holes

// The module's entry for FindHoles (exceptions stay inside the module).
extern "C" bool GrupmarkFindHoles(const picture::Picture* picture, const plane::TargetPlane* plane,
                                  const holes::HoleSearch* search, holes::HoleReport* report,
                                  std::string* reason) __attribute__((weak));
