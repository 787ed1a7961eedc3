// The picture module's entries for the sheet and hole finders: nothing thrown inside (OpenCV
// throws on what it cannot do, the allocator when memory runs out) leaves the module.
#include <exception>
#include <new>

#include "holes/hole_finder.h"
#include "plane/find_sheet.h"

extern "C" bool GrupmarkFindSheet(const picture::Picture* picture, const plane::SheetSize* size,
                                  plane::TargetPlane* plane, std::string* reason) {
  try {
    return plane::DetectSheet(*picture, *size, *plane, *reason);
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory to look for the sheet";
  } catch (...) {
    *reason = "the sheet could not be looked for";
  }
  return false;
}

extern "C" bool GrupmarkFindHoles(const picture::Picture* picture, const plane::TargetPlane* plane,
                                  const holes::HoleSearch* search, holes::HoleReport* report,
                                  std::string* reason) {
  try {
    return holes::DetectHoles(*picture, *plane, *search, *report, *reason);
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory to look for holes";
  } catch (...) {
    *reason = "the holes could not be looked for";
  }
  *report = holes::HoleReport{};
  return false;
}
