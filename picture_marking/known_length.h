// A known length on the picture (K): two points marked on a length the user knows (a ruler,
// the target's printed size) and that length in the calibration's unit. On a picture without
// the plane of a rectangle the picture's scale follows from it; on the plane of a rectangle it
// corrects the plane's scale and nothing else. It is remembered beside the picture file.
#pragma once

#include <string>

#include "picture/picture_file.h"

// Sets the scale from the ends, points of the picture, and the length between them. False,
// the scale as it was, when they give no usable scale (or on a rectangle's plane a length more
// than twice or half what the plane makes it). A scale that cannot be remembered is still set,
// with one line on standard error and the reason in unsaved (else it is empty).
bool SetKnownLength(picture::PicturePoint from, picture::PicturePoint to, double length,
                    std::string& unsaved);
