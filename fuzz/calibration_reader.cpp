// The calibration file's read sequence over arbitrary content, and the canonical form of what
// it found read back through the same sequence.
#include <fcntl.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/machine/number_forms.h"
#include "platform/machine/text_file.h"

namespace {

struct Found {
  int system = 0;
  double width = 0, height = 0;
  int error = 0;
};

// As the program reads grupmark.msr: errors stay pending, so after the first one the reads do
// nothing and give 0; Close still runs.
Found ReadCalibration(const std::string& path) {
  Found found;
  TextFile file;
  Assign(file, path);
  Reset(file);
  FuzzCheck(IOResult() == 0, "the file opens");
  found.system = static_cast<int>(ReadInteger(file) & 0xFF);
  ReadLn(file);
  found.width = ReadReal(file);
  ReadLn(file);
  found.height = ReadReal(file);
  ReadLn(file);
  const int fd = file.fd;
  Close(file);
  found.error = IOResult();
  FuzzCheck(file.mode == TextFileMode::Closed && fcntl(fd, F_GETFD) == -1, "Close closes");
  return found;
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
  const std::string canonical = std::to_string(found.system) + "\r\n" +
                                FormatScientific(found.width) + "\r\n" +
                                FormatScientific(found.height) + "\r\n";
  FillMemoryFile(memory, reinterpret_cast<const std::uint8_t*>(canonical.data()), canonical.size());
  const Found again = ReadCalibration(memory.path);
  FuzzCheck(again.error == 0, "the canonical form reads without error", canonical);
  FuzzCheck(again.system == found.system, "system reads back", canonical);
  FuzzCheck(CloseTo(again.width, found.width) && CloseTo(again.height, found.height),
            "sizes read back", canonical);
  return 0;
}
