// The figures of the chosen groups and of those groups pooled, in the units of the report, and
// the comparison of two sets of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/estimators.h"
#include "stats/group_shape.h"
#include "stats/journal_reader.h"
#include "stats/load_comparison.h"
#include "stats/units.h"

namespace stats {

// Confidence of the sigma interval and of the centre's circle.
inline constexpr double kSigmaConfidence = 0.90;
inline constexpr double kCentreConfidence = 0.90;

// A length in the report's unit and the angle it spans at its range, in radians; each NaN
// where it cannot be known (a length pooled over groups at different ranges, say).
struct Figure {
  double length;
  double angle;
};

// The circle of --circle: a length or an angle.
struct Circle {
  bool given = false;
  bool isAngle = false;
  double metres = 0;   // a length
  double radians = 0;  // an angle
};

// The chance of the next shot within the circle; NaN where it cannot be known.
struct HitChance {
  Figure radius;
  double aboutCentre;
  double aboutAim;
};

// Which groups are shown, and in which set of a comparison.
enum class Membership { Left, Shown, SetA, SetB };

struct GroupSummary {
  std::size_t group = 0;  // index in Journal::groups
  Membership set = Membership::Shown;
  std::int64_t shots = 0;
  double distance = 0;              // in the report's distance unit
  bool analysed = false;            // false for an unusable group: only its shots are known
  bool dispersed = false;           // at least two hits: the figures below the offset are known
  Point centre;                     // in metres, in the file's coordinates
  Figure offsetX, offsetY, offset;  // centre less aim: to the right, upwards, and distance
  Figure meanRadius, extremeSpread;
  Figure sigma, sigmaLow, sigmaHigh, cep50, radius95;
  Figure centreRadius;   // the circle that holds the true centre with kCentreConfidence
  bool zeroOff = false;  // the aim point lies outside it
  Figure calibre;
  HitChance hit;
  Elongation elongation;
  Point spreadEnds[2];  // about the centre, in the report's length unit
  std::string note;     // why figures are missing, or "" when all are there
  // What the pooled figures take of a dispersed group, in radians at its range: its sums of
  // squares about its centre, split into the scatter matrix, and its radii's sum.
  double squares = 0, sxx = 0, syy = 0, sxy = 0, radii = 0;
  std::int64_t degreesOfFreedom = 0;
};

// Groups pooled: each about its own centre for the spread, all hits together for the centre.
struct PooledSummary {
  std::int64_t groups = 0;  // groups of two or more hits that were pooled
  std::int64_t shots = 0;
  std::int64_t degreesOfFreedom = 0;
  bool estimated = false;           // false when no group could be pooled
  bool commonDistance = false;      // all pooled groups at one range: lengths are known
  double distance = 0;              // that range, in the report's distance unit
  int groupSize = 0;                // the pooled groups' mean shots, rounded
  Figure offsetX, offsetY, offset;  // the mean of all pooled hits less the aim
  Figure meanRadius, sigma, sigmaLow, sigmaHigh, cep50, radius95, centreRadius;
  bool zeroOff = false;
  HitChance hit;
  Elongation elongation;
  Figure expectedSpread[3];  // mean extreme spreads of kExpectedSpreadShots
  ComparedSet compared;      // in radians
};

struct StatsReport {
  LengthUnit lengthUnit = LengthUnit::Millimetre;
  DistanceUnit distanceUnit = DistanceUnit::Metre;
  AngleUnit angleUnit = AngleUnit::Moa;
  double confidence = kSigmaConfidence;
  Circle circle;
  std::vector<GroupSummary> groups;  // the shown groups, in journal order
  PooledSummary pooled;              // of every shown group
  bool comparing = false;
  PooledSummary sets[2];  // A and B
  double sigmaRatio = 0;  // A's pooled sigma over B's
  Comparison comparison;
};

struct SummaryOptions {
  LengthUnit lengthUnit = LengthUnit::Millimetre;
  DistanceUnit distanceUnit = DistanceUnit::Metre;
  AngleUnit angleUnit = AngleUnit::Moa;
  Circle circle;
  bool comparing = false;  // sets A and B are compared; each needs a pooled estimate
};

// Summarises the groups of the journal whose membership (one for each journal group; none: all
// shown) is not Left, on several threads at once for a large journal. Groups of one hit are listed
// with their centre and offset only; unusable groups are listed without figures; both stay out of
// the pooled estimates. Pooling is done in angle (each group's distances from its own centre over
// its range), so groups shot at different ranges pool correctly.
StatsReport SummariseJournal(const Journal& journal, const std::vector<Membership>& membership,
                             const SummaryOptions& options);

}  // namespace stats
