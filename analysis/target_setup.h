// Target set-up: range, comments and the size of a minute of angle.
#pragma once

#include <string>

struct TargetSetupRecord {
  double range = 0;       // millimetres or inches (metres or yards once reported)
  double typedRange = 0;  // the range as it was typed, in metres or yards
  std::string comments;   // at most 79 characters
  double moaSize = 0;     // range / 3437.75
};
extern TargetSetupRecord TargetSetup;

inline constexpr double kMoaDivisor = 3437.75;
inline constexpr std::size_t kMaxComments = 79;

// A length in fixed 7.2, ";" and the length in minutes of angle at the range in fixed 7.2:
// the figures of every value line of the analysis panel and of the report.
std::string FormatLengthAndMoa(double length);

// Reports the previous group, asks range and comments and starts an empty target; a range of
// zero or less ends the program with exit code 0.
void StartNewTarget();
