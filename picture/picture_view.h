// How the picture lies under the 640 x 480 screen. The screen shows a view space, at a factor
// (view units a screen pixel, the same on both axes) from the view point at its top-left
// corner; a projective map takes view points to oriented picture points. For a picture shown as
// it is the map is the identity and view units are picture pixels; for the target's plane they
// are its millimetres (y down), so that the screen shows the target square-on. Screen pixel
// (sx, sy) covers [sx, sx+1) x [sy, sy+1) of the screen.
#pragma once

#include "picture/picture_file.h"

namespace picture {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
// One zoom step changes the factor by the square root of two; two steps double it.
inline constexpr double kZoomStep = 1.4142135623730951;
// Zooming in stops where one picture pixel would cover more than 16 screen pixels a side.
inline constexpr double kMaxScreenPixelsPerPicturePixel = 16;

// A rectangle of the view space: x from left to right, y from top to bottom.
struct ViewRegion {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct PictureView {
  double factor = 1;                // view units a screen pixel, the same on both axes
  double originX = 0, originY = 0;  // view point at the screen's top-left corner
  double fitFactor = 1;             // the factor that shows the whole picture
  int zoomSteps = 0;                // steps in from the fit: factor = fitFactor / kZoomStep^steps
  // View points to oriented picture points and back (homogeneous, row by row).
  double toPicture[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double fromPicture[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  ViewRegion whole;  // the whole picture, as the fit shows it
  double leastFactor = 1 / kMaxScreenPixelsPerPicturePixel;  // zooming in stops there
};

// The whole picture (oriented size width x height) as it is, visible and centred:
// factor = max(width / 640, height / 480).
PictureView FitView(int width, int height);

// A view through toPicture. whole is the part of the view space the fit shows; leastFactor the
// factor at which a picture pixel covers 16 screen pixels. False, view untouched, when the map
// has no inverse or the region has no size. The view is fitted.
bool MakeView(const double toPicture[9], ViewRegion whole, double leastFactor, PictureView& view);

// The whole picture fitted and centred again (zoomSteps 0).
void FitWholeView(PictureView& view);
// The region centred, at the most zoom steps in from the fit at which it is all in sight.
void FitRegion(PictureView& view, ViewRegion region);

enum class ZoomDirection { In, Out };
// One step in or out around screen pixel (cx, cy): the view point under its centre stays under
// its centre. False, and the view unchanged, when the step would zoom in past leastFactor or
// out past the fit. Back at the fit the picture is where the steps left it, not centred:
// FitWholeView centres it again.
bool ZoomView(PictureView& view, ZoomDirection direction, int cx, int cy);

// Moves what the screen shows by (dx, dy) screen pixels: the picture moves the other way. The
// screen's centre is held within the whole picture. False when nothing moved.
bool PanView(PictureView& view, int dx, int dy);
// Moves the view so that a view point is under the centre of screen pixel (sx, sy), as far as
// PanView would let it.
void PlaceViewPoint(PictureView& view, PicturePoint viewPoint, int sx, int sy);

// The view point under the centre of screen pixel (sx, sy), and the picture point.
PicturePoint MapScreenToView(const PictureView& view, int sx, int sy);
PicturePoint MapScreenToPicture(const PictureView& view, int sx, int sy);
// The screen position of a view point or a picture point (in screen pixels, not rounded); NaN
// for a picture point beyond the view's horizon.
PicturePoint MapViewToScreen(const PictureView& view, PicturePoint viewPoint);
PicturePoint MapPictureToScreen(const PictureView& view, PicturePoint point);
// The screen pixel holding a picture point; false when it is off the screen or not finite.
bool FindScreenPixel(const PictureView& view, PicturePoint point, int& sx, int& sy);

// The map from window pixel coordinates at scale k (window pixel (x, y) covers screen
// [x/k, (x+1)/k) x [y/k, (y+1)/k)) to oriented picture points.
void WindowToPictureMap(const PictureView& view, int scale, double m[9]);

}  // namespace picture
