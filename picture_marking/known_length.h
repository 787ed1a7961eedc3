// A known length on the picture (K): two points marked on a length the user knows (a ruler,
// the target's printed size) and that length in the calibration's unit. The picture's scale
// follows from it and is remembered beside the picture file.
#pragma once

#include <string>

#include "screen/crosshair.h"

// Sets the scale from the ends, marked at screen pixels, and the length between them. False,
// the scale as it was, when they give no usable scale. A scale that cannot be remembered is
// still set, with one line on standard error and the reason in unsaved (else it is empty).
bool SetKnownLength(PixelPoint from, PixelPoint to, double length, std::string& unsaved);
