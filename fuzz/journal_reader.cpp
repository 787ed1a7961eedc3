// The hit journal reader and everything after it: any bytes as a journal, then the summary and
// the table, CSV and JSON of what was read. Checks that every group the reader keeps is
// summarised with finite figures where it has any.
#include "stats/journal_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "stats/group_summary.h"
#include "stats/stats_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Journal journal;
  ParseJournal(text, "fuzz.tsv", {}, journal);
  for (const JournalGroup& g : journal.groups) {
    FuzzCheck(!g.usable || g.distance > 0, "a usable group has a range above zero");
    for (const Point& p : g.hits) FuzzCheck(std::isfinite(p.x) && std::isfinite(p.y), "finite hit");
  }
  const StatsReport report = SummariseJournal(journal, LengthUnit::kIn, DistanceUnit::kYd);
  FuzzCheck(report.groups.size() == journal.groups.size(), "every group summarised");
  for (const GroupSummary& g : report.groups) {
    if (!g.dispersed) continue;
    FuzzCheck(std::isfinite(g.sigma.moa) && g.sigma.moa >= 0, "finite sigma", std::to_string(g.id));
    FuzzCheck(g.sigmaLow.moa <= g.sigmaHigh.moa, "ordered interval", std::to_string(g.id));
  }
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null) {
    WriteStatsTable(null, report);
    WriteStatsCsv(null, report);
    WriteStatsJson(null, report);
    std::fclose(null);
  }
  return 0;
}
