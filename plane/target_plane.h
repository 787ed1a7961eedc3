// The target's plane: where a point of the oriented picture lies on the target, in
// millimetres from the plane's origin, x to the right and y up. Either a projective map from
// the four corners of a rectangle of known size (a photo taken at an angle), or a scale alone
// (a flat scan at a known resolution, X and Y may differ). Plain arithmetic, no image library:
// the marking program maps every hit through it.
#pragma once

#include <string>

#include "picture/picture_file.h"

namespace plane {

// A point of the target's plane, in millimetres.
struct PlanePoint {
  double x = 0, y = 0;
};

enum class PlaneKind { None, Scale, Rectangle };

struct TargetPlane {
  PlaneKind kind = PlaneKind::None;
  // Homogeneous 3 x 3 maps, row by row: oriented picture point to plane point and back.
  double toPlane[9] = {};
  double toPicture[9] = {};
  // Rectangle: its corners as shown, top-left, top-right, bottom-right, bottom-left, and its
  // width (left to right as shown) and height in millimetres; the origin is its centre.
  picture::PicturePoint corners[4];
  double width = 0, height = 0;
  // Scale: millimetres of one picture pixel along x and y; the origin is the picture's centre.
  double millimetresPerPixelX = 0, millimetresPerPixelY = 0;
  // The factor a known length laid on the plane applied to its lengths (1: none).
  double scaleCorrection = 1;
};

// Limits of a usable rectangle: corners at least this many pixels apart, no interior angle
// beyond this many degrees from a straight one, sides of at most 100 m.
inline constexpr double kMinCornerGap = 8;
inline constexpr double kMinCornerAngle = 10;
inline constexpr double kMaxRectangleMillimetres = 100'000;

// Sorts four corners, given in any order, into the corners as shown (top-left first, then
// clockwise as seen on the screen): the top side is the one whose middle lies highest.
// False when they do not make a convex four-sided shape.
bool SortCorners(const picture::PicturePoint given[4], picture::PicturePoint sorted[4]);

// The plane of a rectangle of width x height millimetres (width left to right as shown) whose
// corners, in any order, are given in oriented picture pixels of a picture of pictureWidth x
// pictureHeight. False with a short reason ("a corner lies off the picture", "two corners are
// at the same place", "three corners lie on a line", "the corners do not make a four-sided
// shape", "the rectangle has no size") and the plane untouched.
bool MakeRectanglePlane(const picture::PicturePoint given[4], double width, double height,
                        int pictureWidth, int pictureHeight, TargetPlane& plane,
                        std::string& reason);

// The plane of a picture whose pixels are mmPerPixelX x mmPerPixelY; origin at the picture's
// centre. Kind None when either is not a positive finite length.
TargetPlane MakeScalePlane(double mmPerPixelX, double mmPerPixelY, int pictureWidth,
                           int pictureHeight);

// The plane point under an oriented picture point, and back. A point that maps to infinity
// (beyond the plane's horizon) gives NaN coordinates.
PlanePoint MapToPlane(const TargetPlane& plane, picture::PicturePoint point);
picture::PicturePoint MapToPicture(const TargetPlane& plane, PlanePoint point);

// Multiplies every length of the plane by factor about its origin: a known length measured on
// a rectified picture corrects the scale and nothing else. Ignored unless factor is positive
// and finite.
void CorrectPlaneScale(TargetPlane& plane, double factor);

// Millimetres of one picture pixel at a picture point, the mean of the two axes' stretch there.
double MillimetresPerPixelAt(const TargetPlane& plane, picture::PicturePoint point);

// "rectangle 210 x 297 mm", "0.0423 x 0.0847 mm a pixel", "none", with " (scale corrected by
// 1.0123)" after a correction.
std::string DescribePlane(const TargetPlane& plane);

}  // namespace plane
