// A sheet of every group drawn about its own centre, all at one scale, with the sigma, CEP and
// extreme-spread circles and a scale bar, as PNG or SVG by the file name's ending.
#pragma once

#include <string>

#include "stats/group_summary.h"

// The most groups one sheet shows; the sheet says how many more there were.
inline constexpr int kPlotMaxGroups = 48;

// Draws the analysed groups of the report into path (ending .png or .svg, any case). False with
// a reason in error when the file could not be written.
bool DrawStatsPlot(const std::string& path, const StatsReport& report, std::string& error);
