// Projective maps of the plane: 3 x 3 homogeneous matrices, row by row, taking (x, y, 1) to
// (X, Y, W) and so to (X / W, Y / W). The view, the target's plane and the renderer compose
// them. Plain arithmetic that calls nothing else of the library, so that the picture module
// takes it in too.
#pragma once

#include "picture/picture_file.h"

namespace picture {

inline constexpr double kIdentityMap[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// out = a * b: the map that applies b first, then a. out may be a or b.
void MultiplyMaps(const double a[9], const double b[9], double out[9]);
// False, out untouched, when m has no inverse (or is not finite).
bool InvertMap(const double m[9], double out[9]);
// The image of a point; NaN coordinates for a point that maps to infinity (W near 0).
PicturePoint ApplyMap(const double m[9], PicturePoint point);
// True when m keeps the axes: no turn, no shear, no perspective (an offset and a scale on each
// axis).
bool KeepsAxes(const double m[9]);

// The map from oriented picture points (as the user sees the picture) to stored ones.
void OrientedToStoredMap(const Picture& picture, double m[9]);

}  // namespace picture
