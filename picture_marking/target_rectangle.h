// The target's plane from a rectangle of known size lying on it (P): its four corners marked
// on the picture in any order, its width (left to right as shown) and height in the
// calibration's unit. From then on the picture is shown rectified and every length is
// measured in that plane; the rectangle is remembered beside the picture file, in place of a
// known length marked before it.
#pragma once

#include <string>

#include "picture/picture_file.h"

// Makes the plane from the corners, points of the picture, and the size. False, the plane as
// it was, with the plane's reason ("three corners lie on a line", ...) in refusal when they
// make none. A plane that cannot be remembered is still taken, with one line on standard error
// and the reason in unsaved (else it is empty).
bool SetTargetRectangle(const picture::PicturePoint corners[4], double width, double height,
                        std::string& refusal, std::string& unsaved);
