// The console line editor and the console number reads, fed key codes through the headless
// device. The script ends with spare lines, so every read finishes before it runs dry.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/host/headless/headless.h"
#include "platform/machine/console.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/platform.h"
#include "platform/machine/text_file.h"
#include "platform/machine/video.h"

namespace {

constexpr std::size_t kCommentLength = 79;
constexpr std::size_t kLineLimit = 126;

// What the first line of keys should leave in the line buffer.
std::string ExpectedFirstLine(const std::uint8_t* data, std::size_t size) {
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t key = data[i];
    if (key == 0) {
      ++i;  // the scan code of an extended key
    } else if (key == 13) {
      return line;
    } else if (key == 8) {
      if (!line.empty()) line.pop_back();
    } else if (key == 27) {
      line.clear();
    } else if (key >= 32 && line.size() < kLineLimit) {
      line.push_back(static_cast<char>(key));
    }
  }
  return line;  // the spare Enter ends it
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The headless device echoes console text to standard output.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  SelectHeadlessDevice(HeadlessOptions{});
  PlatformStart();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string script;
  script.reserve(size * 8 + 64);
  for (std::size_t i = 0; i < size; ++i) script += "key " + std::to_string(data[i]) + " ";
  // Two Enters end a line whose last key began an extended key; then a number on each line.
  script += "enter enter";
  for (int i = 0; i < 6; ++i) script += " type \"7\" enter";
  HeadlessOptions options;
  options.script = script;
  SelectHeadlessDevice(options);
  ClearKeyBuffer();
  ConsoleStart();
  IOResult();

  const std::string comment = ConsoleReadString(kCommentLength);
  FuzzCheck(IOResult() == 0, "a string read sets no error");
  const std::string expected = ExpectedFirstLine(data, size);
  FuzzCheck(comment == expected.substr(0, kCommentLength), "the edited line", comment);
  ConsoleReadLn();

  const double real = ConsoleReadReal();
  FuzzCheck(std::isfinite(real), "a console real is finite");
  const int realError = IOResult();
  FuzzCheck(realError == 0 || (realError == kInvalidNumericFormat && real == 0),
            "a bad real gives 0 and error 106");
  ConsoleReadLn();

  const long integer = ConsoleReadInteger();
  FuzzCheck(integer >= -2147483648L && integer <= 2147483647L, "a console integer is 32-bit");
  const int integerError = IOResult();
  FuzzCheck(integerError == 0 || (integerError == kInvalidNumericFormat && integer == 0),
            "a bad integer gives 0 and error 106");
  // With an error pending, the reads do nothing and give 0.
  SetIOError(kInvalidNumericFormat);
  FuzzCheck(ConsoleReadReal() == 0 && ConsoleReadInteger() == 0 &&
                ConsoleReadString(kCommentLength).empty(),
            "reads after an error give 0");
  FuzzCheck(IOResult() == kInvalidNumericFormat, "the error stays pending");
  ConsoleReadLn();
  FuzzCheck(TextScreen.cursorColumn >= 0 && TextScreen.cursorColumn < kTextColumns &&
                TextScreen.cursorRow >= 0 && TextScreen.cursorRow < kTextRows,
            "the cursor stays on the screen");
  return 0;
}
