// The program's spine, run whole on the headless device.
#include <gtest/gtest.h>

#include "tests/program_runner.h"

namespace {

const char kGoodbye[] = "Thank you for using the Grupmark!\n";

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size check must come first: for a text shorter than tail the subtraction would wrap around
  // to a huge position, and compare would throw std::out_of_range.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

HeadlessOptions WithScript(const std::string& script) {
  HeadlessOptions options;
  options.script = script;
  return options;
}

// A calibrated start: title key, range 100, no comments, the command summary dismissed.
const char kReadyScript[] = "key 32 type \"100\" enter enter key 32 ";

void Calibrated(const std::string& dir) {
  WriteWholeFile(dir + "/grupmark.msr", CalibrationFile(0, 320, 240));
}

}  // namespace

TEST(Shell, EscapeWithNoHitsEndsWithCodeZeroAndGoodbye) {
  // kReadyScript ends in a space, so the appended "esc" stays a word of its own.
  ProgramRun run = RunScripted(WithScript(std::string(kReadyScript) + "esc"), Calibrated);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  // Nothing may be printed after the goodbye, as its final newline has to be the last character of
  // the output.
  EXPECT_TRUE(EndsWith(run.output, kGoodbye)) << run.output;
  EXPECT_EQ(run.File("session.inf"), "");
}

TEST(Shell, TitleScreenText) {
  ProgramRun run = RunScripted(WithScript(std::string(kReadyScript) + "esc"), Calibrated);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: 0 on a match, npos otherwise.
  EXPECT_EQ(run.output.rfind("Grupmark: Grupmark Software for DOS\n"
                             " Version 1.00; released Sunday, 14-Nov-1993\n"
                             "\n"
                             "         Touch any key to proceed...\n",
                             0),
            0u)
      << run.output;
}
