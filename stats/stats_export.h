// The report of the stats command for scripts: CSV and JSON. Every figure comes as a length in
// the report's unit and as MOA and mil (IPHY is MOA times 1.047198); numbers are written in the C
// locale with the shortest digits that read back exactly; a figure that cannot be computed is an
// empty field in CSV and null in JSON.
#pragma once

#include <cstdio>

#include "stats/group_summary.h"
#include "stats/journal_reader.h"
#include "stats/stats_table.h"

namespace stats {

// One header row, one row per group, then the pooled row (group "pooled"). A comparison has no
// rows of its own: use JSON.
void WriteStatsCsv(std::FILE* out, const StatsReport& report, const Journal& journal);
// One object: units, confidence, groups, pooled, and with a comparison its two sets.
void WriteStatsJson(std::FILE* out, const StatsReport& report, const Journal& journal,
                    const SetNames& sets);

}  // namespace stats
