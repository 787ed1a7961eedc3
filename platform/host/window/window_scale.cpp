/*
 * Picks the window's scale: a request that fits wins, then a calibration that fits, then the
 * largest fitting scale.
 */
#include "platform/host/window/window_scale.h"

#include <algorithm>
#include <string_view>

// 1920 x 1080 gives min(3, 2) = 2.
int LargestFittingScale(int width, int height) {
  return std::max(1, std::min(width / 640, height / 480));
}

WindowScaleChoice ChooseWindowScale(int fit, int asked, int calibrated) {
  WindowScaleChoice choice;
  // A refused choice keeps the default scale of 1, so check refused before using it.
  if (asked > fit) {
    choice.refused = true;
    choice.message = "grupmark: --scale " + std::to_string(asked) +
                     " does not fit the display (at most " + std::to_string(fit) + ")\n";
    return choice;
  }
  if (asked > 0)
    choice.scale = asked;
  else if (calibrated > 0 && calibrated <= fit)
    choice.scale = calibrated;
  else
    choice.scale = fit;
  // Also reached when a fitting request overrides the calibration.
  if (calibrated > 0 && choice.scale != calibrated)
    choice.message = "grupmark: the window is at scale " + std::to_string(choice.scale) + ", not " +
                     std::to_string(calibrated) +
                     " as calibrated, so the calibration no longer holds; delete grupmark.msr "
                     "to calibrate again.\n";
  return choice;
}
