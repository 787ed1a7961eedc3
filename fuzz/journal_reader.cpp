// The hit journal reader and everything after it: any bytes as a journal, then the summary and
// the table, CSV and JSON of what was read, with a circle and a comparison of the odd and even
// groups. Checks that every group the reader keeps is summarised with finite figures where it
// has any.
#include "stats/journal_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "stats/group_summary.h"
#include "stats/stats_export.h"
#include "stats/stats_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stats;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Journal journal;
  ParseJournal(text, "fuzz.tsv", {}, journal);
  std::vector<Membership> sets;
  for (const JournalGroup& g : journal.groups) {
    FuzzCheck(!g.usable || g.distance > 0, "a usable group has a range above zero");
    for (const Point& p : g.hits) FuzzCheck(std::isfinite(p.x) && std::isfinite(p.y), "finite hit");
    sets.push_back(g.id % 2 ? Membership::SetA : Membership::SetB);
  }
  SummaryOptions options;
  options.lengthUnit = LengthUnit::Inch;
  options.distanceUnit = DistanceUnit::Yard;
  options.circle = {true, true, 0, 0.001};
  const std::vector<Membership> all(journal.groups.size(), Membership::Shown);
  const StatsReport report = SummariseJournal(journal, all, options);
  FuzzCheck(report.groups.size() == journal.groups.size(), "every group summarised");
  for (const GroupSummary& g : report.groups) {
    if (!g.dispersed) continue;
    FuzzCheck(std::isfinite(g.sigma.angle) && g.sigma.angle >= 0, "finite sigma",
              std::to_string(journal.groups[g.group].id));
    FuzzCheck(g.sigmaLow.angle <= g.sigmaHigh.angle, "ordered interval");
    FuzzCheck(!(g.hit.aboutCentre < 0 || g.hit.aboutCentre > 1), "a probability");
    FuzzCheck(!(g.elongation.p < 0 || g.elongation.p > 1), "a p-value");
  }
  options.comparing = true;
  const StatsReport compared = SummariseJournal(journal, sets, options);
  FuzzCheck(!(compared.comparison.sigmaP < 0 || compared.comparison.sigmaP > 1), "a p-value");
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null) {
    WriteStatsTable(null, report, journal, {});
    WriteStatsCsv(null, report, journal);
    WriteStatsJson(null, report, journal, {});
    WriteStatsTable(null, compared, journal, {"odd", "even"});
    WriteStatsJson(null, compared, journal, {"odd", "even"});
    std::fclose(null);
  }
  return 0;
}
