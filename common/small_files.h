// Small files of the program's own read whole, without ever waiting: a pipe, a device or a
// directory in a file's place is no file, and cannot hold the program.
#pragma once

#include <cstddef>
#include <string>

namespace common {

// True when path names a regular file (through links).
bool IsRegularFile(const std::string& path);

// Reads the regular file at path into text. False, text empty, when it is not a regular file,
// holds more than maxBytes, cannot be read, or is reached through another user's link.
bool ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& text);

}  // namespace common
