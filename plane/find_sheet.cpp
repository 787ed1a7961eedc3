#include "plane/find_sheet.h"

namespace plane {

bool FindSheet(const picture::Picture& picture, const SheetSize& size, TargetPlane& plane,
               std::string& reason) {
  using Entry = bool (*)(const picture::Picture*, const SheetSize*, TargetPlane*, std::string*);
  const Entry entry =
      GrupmarkFindSheet != nullptr
          ? GrupmarkFindSheet
          : reinterpret_cast<Entry>(picture::FindPictureModuleEntry("GrupmarkFindSheet", reason));
  return entry != nullptr && entry(&picture, &size, &plane, &reason);
}

}  // namespace plane
