// The figures of every group and of all groups pooled, in the units of the report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/estimators.h"
#include "stats/journal_reader.h"

// Confidence level of the sigma interval.
inline constexpr double kSigmaConfidence = 0.90;

// One figure as a length in the report's unit and as angles at the group's range. NaN where it
// cannot be computed (a length pooled over groups at different ranges, say).
struct Figure {
  double length;
  double moa;  // minutes of angle
  double mil;  // milliradians
};

struct GroupSummary {
  std::string file;
  std::int64_t id = 0;
  int firstRow = 0;
  std::string session;
  std::string status;
  std::string date;
  std::string comments;
  std::int64_t shots = 0;
  double distance = 0;     // in the report's distance unit
  bool analysed = false;   // false for an unusable group: only file, id, row and shots are known
  bool dispersed = false;  // at least two hits: the figures below the offset are known
  Point centre;            // in the report's length unit, in the file's coordinates
  Figure offsetX, offsetY, offset;  // centre less aim: to the right, upwards, and distance
  Figure meanRadius, extremeSpread;
  Figure sigma, sigmaLow, sigmaHigh, cep50, radius95;
  std::vector<Point> hits;  // about the centre, in the report's length unit (for the plot)
  Point spreadEnds[2];      // about the centre
  std::string note;         // why figures are missing, or "" when all are there
};

struct PooledSummary {
  std::int64_t groups = 0;  // groups of two or more hits that were pooled
  std::int64_t shots = 0;
  std::int64_t degreesOfFreedom = 0;
  bool estimated = false;       // false when no group could be pooled
  bool commonDistance = false;  // all pooled groups at one range: lengths are known
  double distance = 0;          // that range, in the report's distance unit
  Figure meanRadius, sigma, sigmaLow, sigmaHigh, cep50, radius95;
};

struct StatsReport {
  LengthUnit lengthUnit = LengthUnit::kMm;
  DistanceUnit distanceUnit = DistanceUnit::kM;
  double confidence = kSigmaConfidence;
  std::vector<GroupSummary> groups;
  PooledSummary pooled;
};

// Summarises every group of the journal in the given report units. Groups of one hit are
// listed with their centre and offset only; unusable groups are listed without figures; both
// stay out of the pooled estimate. Pooling is done in angle (each group's distances from its
// own centre over its range), so groups shot at different ranges pool correctly.
StatsReport SummariseJournal(const Journal& journal, LengthUnit lengthUnit,
                             DistanceUnit distanceUnit);

// Radians as minutes of angle and as milliradians.
double MoaFromRadians(double radians);
double MilFromRadians(double radians);
