// Finding a sheet of known size in a picture: the four corners of the sheet, lighter than
// what it lies on, found to a fraction of a pixel, and the plane they give. The work is done
// with OpenCV inside the picture module; this call reaches it there (or linked in).
#pragma once

#include <string>

#include "picture/picture_file.h"
#include "plane/sheet_size.h"
#include "plane/target_plane.h"

namespace plane {

// The plane of the sheet of the given size that the picture shows, portrait or landscape as
// it lies (its width is then left to right as shown). False with one short line when it cannot
// ("no sheet found", "the sheet is cut by the picture's edge", "the sheet found is 1.00 : 1,
// not 210 x 297 mm", ...), and plane untouched.
bool FindSheet(const picture::Picture& picture, const SheetSize& size, TargetPlane& plane,
               std::string& reason);

// The same work, inside the module (sheet_detection.cpp).
bool DetectSheet(const picture::Picture& picture, const SheetSize& size, TargetPlane& plane,
                 std::string& reason);

}  // namespace plane

// The module's entry for FindSheet (exceptions stay inside the module).
extern "C" bool GrupmarkFindSheet(const picture::Picture* picture, const plane::SheetSize* size,
                                  plane::TargetPlane* plane, std::string* reason)
    __attribute__((weak));
