// Writing a file so that it is either the old file or the whole new one: the new bytes go to a
// temporary file beside it, which replaces it by a rename only once written and synced.
#pragma once

#include <cstddef>
#include <string>

namespace stats {

// A file being written in place of another.
struct ReplacementFile {
  int fd = -1;
  std::string target;     // the path replaced (a link's target: the link stays)
  std::string temporary;  // the temporary file beside it
  bool failed = false;
  int error = 0;  // errno of the first failure
};

// Whether path can be replaced: it does not exist, or it is (or links to) a regular file.
// False with the reason in error otherwise (a FIFO, a device, a directory), so that nothing
// waits on a reader that never comes.
bool CheckReplaceable(const std::string& path, std::string& error);

// Opens the temporary file for path; false with the reason in error.
bool StartReplacement(const std::string& path, ReplacementFile& file, std::string& error);
// Appends bytes; a failure is kept for FinishReplacement.
void WriteReplacement(ReplacementFile& file, const void* bytes, std::size_t size);
// Syncs and renames the temporary file over the target when everything was written (keep
// true), else removes it and leaves the target as it was. False with the reason in error.
bool FinishReplacement(ReplacementFile& file, bool keep, std::string& error);

}  // namespace stats
