// The picture shown behind the screen in this run, opened from the command line or dropped on
// the window: one at a time, with its view, the target's plane it is measured in and the loupe.
// The program changes it and hands what is to be drawn to the host (picture::Display).
#pragma once

#include <string>

#include "analysis/calibration.h"
#include "picture/picture_file.h"
#include "picture/picture_render.h"
#include "picture/picture_view.h"
#include "plane/plane_choice.h"

struct ShownPictureRecord {
  bool shown = false;
  std::string path;  // as it was given
  picture::Picture picture;
  picture::PictureLevels levels;  // its reduced copies, which the host draws from
  // The view: through the plane when it has one, so that the screen is the target square-on.
  picture::PictureView view;
  plane::PlaneChoice plane;  // kind None: no scale
  bool loupe = false;
  int loupeMagnification = picture::kLoupeMagnification;
  bool loupeHeld = false, loupeBeforeHold = false;  // K and P show it while they mark
  // From the command line, for every picture of the run: --dpi (0 when not given), --sheet,
  // --unit (for a run on a picture without a calibration).
  double commandLineDpiX = 0, commandLineDpiY = 0;
  bool hasSheet = false;
  plane::SheetSize sheet;
  bool hasUnit = false;
  MeasuringSystem unit = Metric;
  double commandLineCalibre = 0;  // --calibre, millimetres; 0: not given
  // The shots' calibre, millimetres, 0 when not known: --calibre, else the one remembered
  // beside the picture; B sets it. An estimate of the holes found stands in for it (estimated)
  // until B sets one, for the circle on the crosshairs but not for the journal.
  double calibre = 0;
  bool calibreEstimated = false;
};
extern ShownPictureRecord ShownPicture;

// Loads the picture, chooses its plane (plane::ChoosePlane: a rectangle or length remembered
// beside it, --sheet, --dpi, the file's resolution) and shows it: the sheet or rectangle
// fitted, else the whole picture. A sheet asked for and not found is one line on standard
// error. False with a short reason, the shown picture as it was. One picture is in memory at a
// time: the old one goes before the new one is read, and is read again from its file when the
// new one cannot be used.
bool OpenShownPicture(const std::string& path, std::string& reason);

// Takes plane as the picture's, with the view through it: fitted to its rectangle, or to the
// whole picture for a scale.
void TakePlane(const plane::PlaneChoice& plane);
// The same, the screen showing the same part of the picture at as many zoom steps as before.
void TakePlaneKeepingView(const plane::PlaneChoice& plane);

// The picture's file name and where its plane comes from, for the window title:
// "target.jpg - 600 dpi from the file"; a scale alone on what may be a photo says that the tilt
// is not corrected.
std::string DescribeShownPicture();

// True when the picture's scale is one scale for all of it (a known length, the file's
// resolution) and the picture may be a photo taken at an angle: a camera's, or one whose file
// gives no resolution a scanner would.
bool TiltUncorrected();

// The calibre the journal keeps, millimetres: 0 when none was given (an estimate is not one).
double GivenCalibre();

// The length of one screen pixel through the view, in the calibration's unit; 0 without a
// scale.
double MeasureScreenPixel();

// Hands the shown picture, its view, the loupe and the description to the host; after every
// change of them.
void HandShownPictureToHost();
