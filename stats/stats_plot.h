// A sheet of the shown groups, each drawn about its own centre with the sigma, CEP and
// extreme-spread circles, its hits as holes of their calibre where it is known, titled by its
// comment, as PNG or SVG by the file name's ending.
#pragma once

#include <string>

#include "stats/group_summary.h"
#include "stats/journal_reader.h"

namespace stats {

// The most groups one sheet shows; the sheet says how many more there were.
inline constexpr int kPlotMaxGroups = 48;

// Common: every group at one scale with one scale bar. Each: every group filling its square,
// marked as at its own scale, with its grid named under it.
enum class PlotScale { Common, Each };

// Whether path can take a sheet: it does not exist, or it is (or links to) a regular file.
// False with the reason in error otherwise (a FIFO, a device, a folder), so that nothing waits
// on a reader that never comes.
bool PlotFileAllowed(const std::string& path, std::string& error);

// Draws the analysed groups of the report into path (ending .png or .svg, any case). The file
// is replaced only once the whole sheet is written (through a link, the file it leads to); a
// failure leaves an earlier sheet as it was. False with a reason in error when the sheet could not
// be written.
bool DrawStatsPlot(const std::string& path, const StatsReport& report, const Journal& journal,
                   PlotScale scale, std::string& error);

}  // namespace stats
