// How the picture lies under the 640 x 480 screen: a factor (picture pixels per screen pixel)
// and the picture point at the screen's top-left corner, in oriented picture coordinates.
// Screen pixel (sx, sy) covers [sx, sx+1) x [sy, sy+1) of the screen.
#pragma once

#include "picture/picture_file.h"

namespace picture {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
// One zoom step changes the factor by the square root of two; two steps double it.
inline constexpr double kZoomStep = 1.4142135623730951;
// Zooming in stops where one picture pixel would cover more than 16 screen pixels a side.
inline constexpr double kMaxScreenPixelsPerPicturePixel = 16;

struct PictureView {
  double factor = 1;                // picture pixels per screen pixel, the same on both axes
  double originX = 0, originY = 0;  // picture point at the screen's top-left corner
  double fitFactor = 1;             // the factor that shows the whole picture
  int zoomSteps = 0;                // steps in from the fit: factor = fitFactor / kZoomStep^steps
};

// The whole picture (oriented size width x height) visible and centred:
// factor = max(width / 640, height / 480).
PictureView FitView(int width, int height);

enum class ZoomDirection { In, Out };
// One step in or out around screen pixel (cx, cy): the picture point under its centre stays
// under its centre. False, and the view unchanged, when the step would zoom in past
// kMaxScreenPixelsPerPicturePixel or out past the fit. Back at the fit the picture is where
// the steps left it, not centred: FitView centres it again.
bool ZoomView(PictureView& view, ZoomDirection direction, int cx, int cy);

// The picture point under the centre of screen pixel (sx, sy).
PicturePoint MapScreenToPicture(const PictureView& view, int sx, int sy);
// The screen position of a picture point (in screen pixels, not rounded).
PicturePoint MapPictureToScreen(const PictureView& view, PicturePoint point);
// The screen pixel holding a picture point; false when it is off the screen or not finite.
bool FindScreenPixel(const PictureView& view, PicturePoint point, int& sx, int& sy);

// The length one screen pixel step stands for: factor times the length of a picture pixel.
double MeasureScreenPixel(const PictureView& view, double picturePixelLength);

}  // namespace picture
