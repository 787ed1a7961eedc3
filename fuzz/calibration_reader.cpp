// The program's calibration read over arbitrary content, and the canonical form of what it
// found read back through the same read.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "analysis/calibration.h"
#include "fuzz/fuzz_support.h"
#include "platform/machine/text_file.h"

namespace {

struct Found {
  int system = 0;
  double width = 0, height = 0;
  int error = 0;
};

// The lowest free descriptor: the same before and after a read when the read closed its file.
int LowestFreeDescriptor() {
  const int fd = dup(0);
  if (fd >= 0) close(fd);
  return fd;
}

Found ReadCalibration(const std::string& path) {
  Calibration = CalibrationRecord{};
  const int freeBefore = LowestFreeDescriptor();
  ReadCalibrationFile(path.c_str());
  FuzzCheck(LowestFreeDescriptor() == freeBefore, "the read closes its file");
  return Found{Calibration.system, Calibration.boxWidth, Calibration.boxHeight, IOResult()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile memory = MakeMemoryFile("grupmark.msr");
  FillMemoryFile(memory, data, size);
  const Found found = ReadCalibration(memory.path);
  FuzzCheck(found.error == 0 || found.error == kInvalidNumericFormat, "only a bad number fails",
            std::to_string(found.error));
  FuzzCheck(std::isfinite(found.width) && std::isfinite(found.height), "sizes are finite");
  if (found.error != 0) {
    FuzzCheck(found.height == 0, "a failed read leaves the height 0");
    return 0;
  }
  // The canonical form the program writes reads back as the same calibration.
  if (std::fabs(found.width) > 1.79769313485e308 || std::fabs(found.height) > 1.79769313485e308)
    return 0;
  const std::string canonical =
      CalibrationFileText(static_cast<MeasuringSystem>(found.system), found.width, found.height);
  FillMemoryFile(memory, reinterpret_cast<const std::uint8_t*>(canonical.data()), canonical.size());
  const Found again = ReadCalibration(memory.path);
  FuzzCheck(again.error == 0, "the canonical form reads without error", canonical);
  FuzzCheck(again.system == found.system, "system reads back", canonical);
  FuzzCheck(CloseTo(again.width, found.width) && CloseTo(again.height, found.height),
            "sizes read back", canonical);
  return 0;
}
