// The window's scale: a whole multiple of 640 x 480, asked for on the command line or kept from
// the calibration, so that a box measured with a ruler keeps its size on the screen.
#pragma once

#include <string>

// The largest whole scale at which 640 x 480 fits into width x height; at least 1.
int LargestFittingScale(int width, int height);

struct WindowScaleChoice {
  int scale = 1;
  bool refused = false;  // the scale asked for does not fit the display
  std::string message;   // one line for standard error, or empty
};

// fit: the largest scale that fits the display; asked: the command line's, 0 for none;
// calibrated: the calibration's, 0 for none.
WindowScaleChoice ChooseWindowScale(int fit, int asked, int calibrated);
