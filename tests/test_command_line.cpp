// The command line's parser, one case per line; whole runs of the binary are in
// tests/program/command_line.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "command_line/command_line.h"
#include "tests/scratch_directory.h"

namespace {

// Each case gets a fresh fixture with two small files to name as pictures. They hold only the word
// "picture", so a case that accepts one shows that the parser does not look for image data.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir + "/target.png") << "picture";
    std::ofstream(dir + "/second.png") << "picture";
  }

  // {dir} in an argument stands for the test's directory.
  CommandLineResult Parse(const std::vector<std::string>& args) {
    // The program's name takes the place of argv[0], so the arguments under test start at index 1,
    // as they do in main.
    std::vector<std::string> words{"grupmark"};
    for (std::string arg : args) {
      const std::size_t at = arg.find("{dir}");
      // Only the first {dir} in an argument is replaced; 5 is the length of that placeholder.
      if (at != std::string::npos) arg.replace(at, 5, dir);
      words.push_back(arg);
    }
    // The pointers are collected only once words is complete. A later push_back could move the
    // strings and leave earlier pointers dangling. ParseCommandLine takes char**, hence data() on
    // strings that are not const.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    // As in main, a null pointer follows the last argument and is not counted in argc.
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(words.size()), argv.data());
  }
  ScratchDirectory scratch;
  // Must stay below scratch: members are initialised in the order of their declaration, and this
  // one copies the path from it.
  const std::string dir = scratch.path;
};

TEST_F(CommandLineTest, Cases) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;       // -1: the program runs
    std::string error;  // the first line on standard error, {dir} replaced; empty: none
    bool usage;         // the usage follows that line
    // The values a run has when the option is not given: 0 for the scale and the resolution, an
    // empty path for the picture.
    int scale = 0;
    double dpi = 0;
    std::string picture = {};
  };
  const std::string scaleRange = "grupmark: --scale takes a whole number from 1 to 32, not ";
  const std::string dpiRange =
      "grupmark: --dpi takes a number from 10 to 10000, or two as X,Y, not ";
  // The rows also fix how arguments combine. A repeated option keeps its last value, --sc is
  // accepted for --scale, and arguments are judged from left to right: --help before a missing
  // picture succeeds, while a bad --scale before --help is an error. A picture that is missing,
  // not a regular file or unnamed gets its message without the usage; a second picture gets both.
  const std::vector<Case> cases = {
      {{}, -1, "", false},
      {{"--help"}, 0, "", false},
      {{"--version"}, 0, "", false},
      {{"--help", "{dir}/missing.png"}, 0, "", false},
      {{"--scale", "2"}, -1, "", false, 2},
      {{"--scale=3"}, -1, "", false, 3},
      {{"--sc", "4"}, -1, "", false, 4},
      {{"--scale", "1", "--scale", "32"}, -1, "", false, 32},
      {{"--scale", "0"}, 2, scaleRange + "\"0\"", true},
      {{"--scale", "33"}, 2, scaleRange + "\"33\"", true},
      {{"--scale", "-1"}, 2, scaleRange + "\"-1\"", true},
      {{"--scale", "2.5"}, 2, scaleRange + "\"2.5\"", true},
      {{"--scale", "99999999999999999999"}, 2, scaleRange + "\"99999999999999999999\"", true},
      {{"--scale", ""}, 2, scaleRange + "\"\"", true},
      {{"--scale"}, 2, "grupmark: --scale needs a value", true},
      {{"--dpi", "300"}, -1, "", false, 0, 300},
      {{"--dpi=299.5"}, -1, "", false, 0, 299.5},
      {{"--dpi", "10"}, -1, "", false, 0, 10},
      {{"--dpi", "10000"}, -1, "", false, 0, 10000},
      {{"--dpi", "9.99"}, 2, dpiRange + "\"9.99\"", true},
      {{"--dpi", "10001"}, 2, dpiRange + "\"10001\"", true},
      {{"--dpi", "nan"}, 2, dpiRange + "\"nan\"", true},
      {{"--dpi", "inf"}, 2, dpiRange + "\"inf\"", true},
      {{"--dpi", "1e999"}, 2, dpiRange + "\"1e999\"", true},
      {{"--dpi", "300dpi"}, 2, dpiRange + "\"300dpi\"", true},
      {{"--dpi"}, 2, "grupmark: --dpi needs a value", true},
      {{"--bogus"}, 2, "grupmark: unknown option --bogus", true},
      {{"--bogus=1"}, 2, "grupmark: unknown option --bogus", true},
      {{"-x"}, 2, "grupmark: unknown option -x", true},
      {{"--help=1"}, 2, "grupmark: --help takes no value", true},
      {{"--scale", "0", "--help"}, 2, scaleRange + "\"0\"", true},
      {{"{dir}/target.png"}, -1, "", false, 0, 0, "{dir}/target.png"},
      {{"{dir}/target.png", "--scale", "2", "--dpi", "600"},
       -1,
       "",
       false,
       2,
       600,
       "{dir}/target.png"},
      {{"--", "{dir}/target.png"}, -1, "", false, 0, 0, "{dir}/target.png"},
      {{"{dir}/missing.png"}, 2, "grupmark: {dir}/missing.png: No such file or directory", false},
      {{"{dir}"}, 2, "grupmark: {dir}: not a regular file", false},
      {{""}, 2, "grupmark: the picture's name is empty", false},
      {{"{dir}/target.png", "{dir}/second.png"},
       2,
       "grupmark: more than one picture: {dir}/second.png",
       true},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& arg : c.args) name += " " + arg;
    SCOPED_TRACE("grupmark" + name);
    const CommandLineResult result = Parse(c.args);
    // Puts the real directory into the expected text, as Parse does for the arguments, so that
    // messages and paths can be compared whole.
    auto withDir = [&](std::string text) {
      const std::size_t at = text.find("{dir}");
      if (at != std::string::npos) text.replace(at, 5, dir);
      return text;
    };
    if (c.exitCode < 0) {
      EXPECT_TRUE(result.run);
      EXPECT_EQ(result.options.scale, c.scale);
      // One number after --dpi sets both axes, so each is compared with the same value.
      EXPECT_EQ(result.options.dpiX, c.dpi);
      EXPECT_EQ(result.options.dpiY, c.dpi);
      EXPECT_EQ(result.options.picturePath, withDir(c.picture));
      EXPECT_EQ(result.output, "");
      EXPECT_EQ(result.errors, "");
      continue;
    }
    EXPECT_FALSE(result.run);
    EXPECT_EQ(result.exitCode, c.exitCode);
    // Here it is enough that help and version print something and leave the errors empty; their
    // exact text is checked in the next test.
    if (c.exitCode == 0) {
      EXPECT_EQ(result.errors, "");
      EXPECT_FALSE(result.output.empty());
    } else {
      EXPECT_EQ(result.output, "");
      // The whole error text is compared, so an extra line, or a usage text where none is
      // expected, fails the case.
      EXPECT_EQ(result.errors, withDir(c.error) + "\n" + (c.usage ? UsageText() : ""));
    }
  }
}

TEST_F(CommandLineTest, HelpIsTheUsageAndVersionNamesTheRelease) {
  EXPECT_EQ(Parse({"--help"}).output, UsageText());
  // The version is joined to its neighbours as adjacent string literals, so GRUPMARK_VERSION has
  // to be defined as a quoted string.
  EXPECT_EQ(Parse({"--version"}).output, "grupmark " GRUPMARK_VERSION "\n");
  const std::string usage = UsageText();
  // With a start position of 0, rfind can match only at the beginning, which makes this a test of
  // the usage's first line.
  EXPECT_EQ(usage.rfind("Usage: grupmark [OPTIONS] [PICTURE]\n", 0), 0u);
  for (const char* option : {"--scale N", "--dpi N", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // Short enough for any terminal.
  for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_LE(end - start, 79u);
}

}  // namespace
