// The report of the stats command as an aligned text table, as CSV and as JSON. Numbers are
// written in the C locale whatever the user's locale; a figure that cannot be computed is "-"
// in the table, an empty field in CSV and null in JSON.
#pragma once

#include <cstdio>

#include "stats/group_summary.h"

// Three lines per group (the length unit, MOA, mil), then the pooled figures and a note for
// every group that lacks figures.
void WriteStatsTable(std::FILE* out, const StatsReport& report);
// One header row, one row per group, then the pooled row (group "pooled").
void WriteStatsCsv(std::FILE* out, const StatsReport& report);
// One object: units, confidence, groups, pooled.
void WriteStatsJson(std::FILE* out, const StatsReport& report);
