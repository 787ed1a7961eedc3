/*
 * Makes a uniquely named directory under /tmp on construction and deletes it with its contents on
 * destruction.
 */
#include "tests/scratch_directory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

ScratchDirectory::ScratchDirectory() {
  char pattern[] = "/tmp/grupmark-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Taking an error code keeps remove_all from reporting a failed removal by an exception, which
  // would end the process if it left a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchDirectory::Write(const std::string& name,
                                    const std::vector<unsigned char>& bytes) const {
  const std::string file = path + "/" + name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file;
}
