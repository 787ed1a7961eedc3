// The window's scale: fitted to the display, asked for, or kept from the calibration; and the
// file that keeps it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "platform/host/window/window_scale.h"
#include "tests/scratch_directory.h"

namespace {

// Tables of inputs check the two functions that pick a scale, then real files in a scratch
// directory check the reader of the stored one. ReadCalibratedScale takes no path, so the fixture
// makes the scratch directory the working directory and restores the old one afterwards. The text
// below ends both warnings in the Choice table.
const char kNoLongerHolds[] =
    " as calibrated, so the calibration no longer holds; delete grupmark.msr to calibrate "
    "again.\n";

TEST(WindowScale, LargestFittingScale) {
  struct Case {
    int width, height, scale;
  };
  // Both sides must fit: 1280 x 1024 gives 2, but 1279 wide or 959 high drops to 1. 2560 x 1440
  // gives 3, held down by its height. The result is never below 1 here, even for 0 x 0.
  for (const Case& c : std::vector<Case>{{1280, 1024, 2},
                                         {1920, 1080, 2},
                                         {1920, 1200, 2},
                                         {2560, 1440, 3},
                                         {3840, 2160, 4},
                                         {640, 480, 1},
                                         {1279, 1024, 1},
                                         {1280, 959, 1},
                                         {800, 400, 1},
                                         {0, 0, 1}})
    EXPECT_EQ(LargestFittingScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

TEST(WindowScale, Choice) {
  struct Case {
    // In asked and calibrated, 0 means there is none.
    int fit, asked, calibrated;
    int scale;
    bool refused;
    std::string message;
  };
  // A request that fits wins over the calibration, and a calibrated scale that fits wins over the
  // largest: fit 3 with calibrated 1 stays at 1. A message without refusal appears when the scale
  // chosen differs from a calibrated one.
  const std::vector<Case> cases = {
      {2, 0, 0, 2, false, ""},
      {3, 0, 1, 1, false, ""},
      {2, 0, 2, 2, false, ""},
      {1, 0, 2, 1, false,
       "grupmark: the window is at scale 1, not 2" + std::string(kNoLongerHolds)},
      {2, 1, 0, 1, false, ""},
      {2, 2, 2, 2, false, ""},
      {2, 2, 1, 2, false,
       "grupmark: the window is at scale 2, not 1" + std::string(kNoLongerHolds)},
      {2, 3, 0, 0, true, "grupmark: --scale 3 does not fit the display (at most 2)\n"},
      {1, 2, 1, 0, true, "grupmark: --scale 2 does not fit the display (at most 1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "fit " << c.fit << ", asked " << c.asked << ", calibrated " << c.calibrated);
    const WindowScaleChoice choice = ChooseWindowScale(c.fit, c.asked, c.calibrated);
    EXPECT_EQ(choice.refused, c.refused);
    // The 0 in the refused rows is only a filler, so the scale is not compared there.
    if (!c.refused) {
      EXPECT_EQ(choice.scale, c.scale);
    }
    EXPECT_EQ(choice.message, c.message);
  }
}

class CalibratedScaleFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  // The working directory belongs to the whole process, so later tests would otherwise run in the
  // scratch directory.
  void TearDown() override { ASSERT_EQ(chdir(previous), 0); }
  ScratchDirectory scratch;
  // Must stay declared after scratch, since members are initialised in that order.
  const std::string dir = scratch.path;
  char previous[4096] = {};
};

TEST_F(CalibratedScaleFile, Contents) {
  struct Case {
    const char* content;
    int scale;
  };
  // Accepted is a bare number from 1 to 32 with at most one line end; everything else reads as 0.
  const std::vector<Case> cases = {
      {"2\r\n", 2}, {"2\n", 2},    {"2", 2},      {"32\r\n", 32},   {"1\r\n", 1},
      {"0\r\n", 0}, {"33\r\n", 0}, {"-2\r\n", 0}, {" 2\r\n", 0},    {"2 3\r\n", 0},
      {"x\r\n", 0}, {"", 0},       {"\r\n", 0},   {"2\r\n\r\n", 0}, {"99999999999999999999", 0},
  };
  // Without this file every row would read 0.
  std::ofstream("grupmark.msr") << "0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n";
  for (const Case& c : cases) {
    // Binary keeps each \r\n as written. The temporary stream closes at the end of the statement,
    // so the content is in the file before it is read.
    std::ofstream("grupmark.scale", std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_EQ(ReadCalibratedScale(), c.scale) << '"' << c.content << '"';
  }
}

TEST_F(CalibratedScaleFile, OnlyARegularFileBesideTheCalibration) {
  std::ofstream("grupmark.scale") << "2\r\n";
  EXPECT_EQ(ReadCalibratedScale(), 0) << "no grupmark.msr: the calibration is asked again";
  ASSERT_EQ(mkdir("grupmark.msr", 0755), 0);
  EXPECT_EQ(ReadCalibratedScale(), 0) << "grupmark.msr is a directory";
  ASSERT_EQ(rmdir("grupmark.msr"), 0);
  std::ofstream("grupmark.msr") << "0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n";
  // The scale file has not changed since the start, so the zeros above came from grupmark.msr
  // alone.
  EXPECT_EQ(ReadCalibratedScale(), 2);

  ASSERT_EQ(unlink("grupmark.scale"), 0);
  EXPECT_EQ(ReadCalibratedScale(), 0) << "no grupmark.scale";
  ASSERT_EQ(mkdir("grupmark.scale", 0755), 0);
  EXPECT_EQ(ReadCalibratedScale(), 0) << "a directory";
  ASSERT_EQ(rmdir("grupmark.scale"), 0);
  // A pipe with no writer, and one with a writer that never writes: neither may block.
  ASSERT_EQ(mkfifo("grupmark.scale", 0644), 0);
  EXPECT_EQ(ReadCalibratedScale(), 0) << "a pipe";
  // Opening for writing only, without blocking, would fail with no reader; on Linux O_RDWR
  // succeeds. While it is held open, a blocking read would wait for data instead of seeing the
  // end.
  const int writer = open("grupmark.scale", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(ReadCalibratedScale(), 0) << "a pipe held open";
  close(writer);
  ASSERT_EQ(unlink("grupmark.scale"), 0);
  // Reading /dev/zero never reaches an end.
  ASSERT_EQ(symlink("/dev/zero", "grupmark.scale"), 0);
  EXPECT_EQ(ReadCalibratedScale(), 0) << "a device";
}

}  // namespace
