// The command line: grupmark [OPTIONS] [PICTURE]. Parsing prints nothing and never exits, so
// that it can be tested; main prints what the result says and ends with its exit code.
#pragma once

#include <string>

#include "holes/calibre.h"
#include "plane/sheet_size.h"
#include "platform/machine/machine_config.h"

struct CommandLineOptions {
  int scale = 0;              // the window's scale; 0: chosen at start
  double dpiX = 0, dpiY = 0;  // the picture's resolution in dots per inch; 0: none given
  bool hasSheet = false;      // --sheet: the sheet to find in the picture
  plane::SheetSize sheet;
  holes::Calibre calibre;   // --calibre; millimetres 0: not given
  int unit = -1;            // --unit: 0 millimetres, 1 inches; -1: not given
  std::string picturePath;  // empty: no picture
};

struct CommandLineResult {
  bool run = true;     // false: end at once with exitCode, after printing the texts
  int exitCode = 0;    // 0 after --help and --version, 2 when the command line is refused
  std::string output;  // for standard output
  std::string errors;  // for standard error
  CommandLineOptions options;
};

// Accepted values.
inline constexpr int kLargestScaleOption = kLargestDisplayScale;
inline constexpr int kLeastDpi = 10, kMostDpi = 10000;

// Reads the options and the picture's name. A picture must name an existing regular file.
CommandLineResult ParseCommandLine(int argc, char** argv);

// What --help prints.
std::string UsageText();
