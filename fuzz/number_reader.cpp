// The number reader: token parsing, the number forms of what was parsed, and the number reads
// of a text file made of the input bytes.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/machine/number_forms.h"
#include "platform/machine/text_file.h"

namespace {

// Strips leading spaces only. Trailing characters stay, so anything stray after the digits still
// reaches the parser.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

void CheckInteger(std::string_view token) {
  // Starts at a value no rejection should leave, so a parser that refuses the token without
  // writing 0 is caught.
  long value = 12345;
  if (!ParseIntegerToken(token, value)) {
    FuzzCheck(value == 0, "a rejected integer token gives 0");
    return;
  }
  FuzzCheck(value >= -2147483648L && value <= 2147483647L, "integer within 32 bits");
  long again = 0;
  FuzzCheck(ParseIntegerToken(FormatInteger(value, 0), again) && again == value,
            "an integer's form reads back", FormatInteger(value, 0));
}

// The value must be finite; both callers test that first, since the closeness checks below mean
// nothing for a NaN or an infinity.
void CheckForms(double value) {
  const std::string scientific = FormatScientific(value);
  FuzzCheck(scientific.size() == 17 || scientific.size() == 18, "scientific width", scientific);
  double back = 0;
  if (ParseRealToken(Trimmed(scientific), back)) {
    FuzzCheck(CloseTo(back, value), "scientific form reads back", scientific);
  } else {
    // Only a value that rounds up past the largest double has a form that does not read back.
    FuzzCheck(std::fabs(value) > 1.79769313485e308, "scientific form is a number", scientific);
  }
  for (int decimals : {0, 2, 7}) {
    const std::string fixed = FormatFixed(value, 7, decimals);
    FuzzCheck(fixed.size() >= 7, "fixed form keeps its width", fixed);
    // A large value has a long fixed form: 1e300 needs 301 digits before the point. Forms past the
    // token limit are not parsed back.
    if (fixed.size() > kMaxNumberToken) continue;
    double parsed = 0;
    FuzzCheck(ParseRealToken(Trimmed(fixed), parsed), "fixed form is a number", fixed);
    // Half a unit of the last decimal, or the 11 significant digits shown.
    const double tolerance =
        0.5 * std::pow(10.0, -decimals) * (1 + 1e-9) + std::fabs(value) * 1e-10;
    // With 2 decimals and a value of 1e12 the tolerance is about 0.005 + 100, so the relative part
    // dominates for large values and the half unit for small ones.
    FuzzCheck(std::fabs(parsed - value) <= tolerance, "fixed form is close", fixed);
  }
}

void CheckReal(std::string_view token) {
  double value = 12345;
  if (!ParseRealToken(token, value)) {
    FuzzCheck(value == 0, "a rejected real token gives 0");
    return;
  }
  FuzzCheck(std::isfinite(value), "a parsed real is finite");
  CheckForms(value);
}

// Bytes of the file consumed by reads so far.
long Consumed(const TextFile& f) {
  const off_t at = lseek(f.fd, 0, SEEK_CUR);
  // The descriptor's offset counts bytes already fetched into the buffer, so the unread ones are
  // taken off: 128 fetched with 28 unread gives 100.
  return static_cast<long>(at) - (f.bufferEnd - f.bufferPos);
}

void CheckFileReads(const std::uint8_t* data, std::size_t size) {
  // Created on the first input and refilled for each later one.
  static MemoryFile memory = MakeMemoryFile("numbers");
  FillMemoryFile(memory, data, size);
  // The first byte chooses the order of integer, real and line reads.
  const std::uint8_t schedule = size > 0 ? data[0] : 0;
  TextFile f;
  Assign(f, memory.path);
  Reset(f);
  FuzzCheck(IOResult() == 0, "the file opens");
  // The bound stops a read that no longer advances from looping forever; the end-of-file check
  // after the loop then fails instead.
  for (std::size_t step = 0; step <= size + 1; ++step) {
    const long before = Consumed(f);
    // Two bits a step, lowest first, repeating every four steps; 2 and 3 both read a line. A first
    // byte of 0x31 gives real, integer, line, integer.
    const int op = (schedule >> ((step % 4) * 2)) & 3;
    if (op == 0) {
      const long v = ReadInteger(f);
      FuzzCheck(v >= -2147483648L && v <= 2147483647L, "file integer within 32 bits");
      if (PendingIOError() != 0) FuzzCheck(v == 0, "a failed integer read gives 0");
    } else if (op == 1) {
      const double v = ReadReal(f);
      FuzzCheck(std::isfinite(v), "file real is finite");
      if (PendingIOError() != 0) FuzzCheck(v == 0, "a failed real read gives 0");
    } else {
      ReadLn(f);
    }
    const int pending = PendingIOError();
    if (pending != 0) {
      FuzzCheck(pending == kInvalidNumericFormat, "only a bad number fails",
                std::to_string(pending));
      const long at = Consumed(f);
      FuzzCheck(ReadInteger(f) == 0 && ReadReal(f) == 0, "reads after an error give 0");
      ReadLn(f);
      FuzzCheck(Consumed(f) == at, "reads after an error consume nothing");
      // Taking the error here also clears it. Left pending, it would make every later read do
      // nothing and the loop would never reach the end.
      FuzzCheck(IOResult() == kInvalidNumericFormat, "the first error stays pending");
    }
    const bool atEnd = f.atEof && f.bufferPos == f.bufferEnd;
    if (atEnd) break;
    if (op != 2) FuzzCheck(Consumed(f) > before, "every number read moves on");
  }
  FuzzCheck(f.atEof && f.bufferPos == f.bufferEnd, "the reads reach the end of the file");
  FuzzCheck(Consumed(f) == static_cast<long>(size), "every byte was taken");
  Close(f);
  FuzzCheck(IOResult() == 0, "closing a read file succeeds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  CheckInteger(token);
  CheckReal(token);
  if (size >= sizeof(double)) {
    double raw;
    // The first eight bytes are also taken as a double's bit pattern, which reaches magnitudes
    // that random text seldom spells. Copying avoids an unaligned read.
    __builtin_memcpy(&raw, data, sizeof raw);
    if (std::isfinite(raw)) CheckForms(raw);
  }
  CheckFileReads(data, size);
  return 0;
}
