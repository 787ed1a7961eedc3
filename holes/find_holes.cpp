/*
 * Passes a hole search to GrupmarkFindHoles, used directly when its address is non-null and
 * otherwise looked up by name in the vision module.
 */
#include "holes/hole_finder.h"
#include "picture/picture_loading.h"

namespace holes {

bool FindHoles(const picture::Picture& picture, const plane::TargetPlane& plane,
               const HoleSearch& search, HoleReport& report, std::string& reason) {
  using Entry = bool (*)(const picture::Picture*, const plane::TargetPlane*, const HoleSearch*,
                         HoleReport*, std::string*);
  // Cleared first, so a failed lookup cannot leave an earlier search's holes in the report.
  report = HoleReport{};
  // The cast checks nothing: Entry must match the looked-up function's signature.
  const Entry entry = GrupmarkFindHoles != nullptr
                          ? GrupmarkFindHoles
                          : reinterpret_cast<Entry>(picture::FindModuleEntry(
                                picture::kVisionModuleName, "GrupmarkFindHoles", reason));
  picture::AwaitPixels(picture);  // a large photo's pixels may still be coming
  return entry != nullptr && entry(&picture, &plane, &search, &report, &reason);
}

}  // namespace holes
