#include "common/installed_files.h"

#include <unistd.h>

#include <climits>

namespace common {

namespace {

// The running program's folder, with its slash; empty when it cannot be read.
std::string ProgramFolder() {
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "";
  const std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

std::vector<std::string> InstalledFilePaths(std::string_view name, InstallFolder folder) {
  const std::string here = ProgramFolder();
  if (here.empty()) return {};
  // Each relative to the folder of the installed program, given by the build.
  const std::string installed = folder == InstallFolder::Library ? GRUPMARK_INSTALLED_LIBRARY_DIR
                                                                 : GRUPMARK_INSTALLED_HELPER_DIR;
  return {here + std::string(name), here + installed + "/" + std::string(name)};
}

}  // namespace common
