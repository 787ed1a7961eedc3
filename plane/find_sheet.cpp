/*
 * Hands the sheet search to an entry point, either linked into the program or looked up by name in
 * the picture module, after waiting for the pixels it reads.
 */
#include "plane/find_sheet.h"

#include "picture/picture_loading.h"

namespace plane {

bool FindSheet(const picture::Picture& picture, const SheetSize& size, TargetPlane& plane,
               std::string& reason) {
  using Entry = bool (*)(const picture::Picture*, const SheetSize*, TargetPlane*, std::string*);
  // A weak symbol has a null address unless its definition is linked in.
  const Entry entry = GrupmarkFindSheet != nullptr
                          ? GrupmarkFindSheet
                          : reinterpret_cast<Entry>(picture::FindModuleEntry(
                                picture::kVisionModuleName, "GrupmarkFindSheet", reason));
  picture::AwaitPixels(picture);  // a large photo's pixels may still be coming
  return entry != nullptr && entry(&picture, &size, &plane, &reason);
}

}  // namespace plane
