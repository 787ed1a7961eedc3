// Shared by the fuzz targets: an in-memory file the text-file code can open by name, and the
// checks that end a run with a readable message.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Aborts so that libFuzzer records the input.
[[noreturn]] inline void FuzzFailure(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
  std::abort();
}

inline void FuzzCheck(bool ok, const char* what, const std::string& detail = {}) {
  if (!ok) FuzzFailure(what, detail);
}

// A memory file reachable as /proc/self/fd/N, so Reset opens it like any file on disk.
struct MemoryFile {
  int fd = -1;
  std::string path;
};

inline MemoryFile MakeMemoryFile(const char* name) {
  MemoryFile file;
  file.fd = memfd_create(name, 0);
  if (file.fd < 0) FuzzFailure("memfd_create");
  file.path = "/proc/self/fd/" + std::to_string(file.fd);
  return file;
}

inline void FillMemoryFile(const MemoryFile& file, const std::uint8_t* data, std::size_t size) {
  if (ftruncate(file.fd, 0) != 0) FuzzFailure("ftruncate");
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) FuzzFailure("pwrite");
    done += static_cast<std::size_t>(n);
  }
}

// Within 1e-10 of the magnitude, or one step of the smallest subnormal apart.
inline bool CloseTo(double a, double b) {
  const double diff = std::fabs(a - b);
  return diff <= 1e-10 * std::fmax(std::fabs(a), std::fabs(b)) || diff <= 5e-324;
}
