// A scratch directory for a test, removed with everything in it when the test ends.
#pragma once

#include <string>
#include <vector>

struct ScratchDirectory {
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  std::string path;
  // Writes name in the directory; its path.
  std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const;
};
