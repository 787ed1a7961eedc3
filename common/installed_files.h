// Files that come with the program (the picture module, grupmark-stats): found beside the
// running program in a build tree, else where the installation put them, relative to the
// program's folder so that an installed tree can be moved whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

enum class InstallFolder {
  Library,  // the program's library folder: loadable modules
  Helper,   // the program's libexec folder: programs it starts
};

// The places to try for name, in order: beside the running program, then in folder. Empty when
// the running program cannot be found.
std::vector<std::string> InstalledFilePaths(std::string_view name, InstallFolder folder);

}  // namespace common
