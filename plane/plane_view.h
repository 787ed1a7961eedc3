// The view of a picture through its target's plane: the screen shows the plane square-on, in
// its millimetres with y down (x to the right), so that a rectangle of the plane is a rectangle
// of the screen and one screen pixel is the same length everywhere.
#pragma once

#include "picture/picture_view.h"
#include "plane/target_plane.h"

namespace plane {

// The view through the plane of a picture of pictureWidth x pictureHeight, fitted to the whole
// picture: its outline on the plane, for a rectangle held to within kFarthestFromRectangle of
// it (a tilted photo's far edge stretches out of all use, up to its horizon). Zooming in stops
// where a picture pixel at the plane's origin covers 16 screen pixels. Without a plane (kind
// None), the picture as it is (FitView).
picture::PictureView MakePlaneView(const TargetPlane& plane, int pictureWidth, int pictureHeight);
inline constexpr double kFarthestFromRectangle = 3;

// The plane's rectangle with a margin of kRectangleMargin of its size on each side, in the
// view's units, to fit it on the screen.
picture::ViewRegion RectangleRegion(const TargetPlane& plane);
inline constexpr double kRectangleMargin = 0.04;

}  // namespace plane
