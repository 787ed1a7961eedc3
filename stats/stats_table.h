// The report of the stats command as text for a person, at most 80 columns for ordinary
// figures: each group under a line naming it by its comment, two rows (the length unit and the
// angle of the report), then the pooled figures and what they mean in words. Numbers are
// written in the C locale whatever the user's locale; a figure that cannot be computed is "-".
#pragma once

#include <cstdio>
#include <string>

#include "stats/group_summary.h"
#include "stats/journal_reader.h"

namespace stats {

// How the two sets of a comparison were chosen, as given ("1-5,8", "comment:42.5gr").
struct SetNames {
  std::string a, b;
};

void WriteStatsTable(std::FILE* out, const StatsReport& report, const Journal& journal,
                     const SetNames& sets);

// v with the given decimals, or "-" when it is not known (not finite).
std::string ShownNumber(double v, int decimals);

// A p-value for a reader: "p = 0.31", "p = 0.004", "p < 0.001".
std::string PValueText(double p);

}  // namespace stats
