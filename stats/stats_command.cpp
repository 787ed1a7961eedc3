#include "stats/stats_command.h"

#include <cstring>
#include <map>

#include "stats/group_summary.h"
#include "stats/journal_reader.h"
#include "stats/stats_plot.h"
#include "stats/stats_report.h"

namespace {

constexpr const char* kUsage =
    "Usage: grupmark stats [OPTION]... FILE...\n"
    "Precision statistics of the groups in hit journals (grupmark.tsv), or in any\n"
    "tab-separated file with the columns Group, Distance, Aim.X, Aim.Y, Point.X, Point.Y.\n"
    "For each group and pooled over all groups: shots, centre and offset from the aim,\n"
    "mean radius, extreme spread, sigma with its 90% confidence interval, CEP and the\n"
    "radius holding 95% of hits, in the length unit, MOA and mil.\n"
    "\n"
    "  --csv               write CSV instead of the table\n"
    "  --json              write JSON instead of the table\n"
    "  --plot FILE         also draw every group about its centre into FILE (.png or .svg)\n"
    "  --unit U            mm, cm or in: the length unit of files without a Unit.Length\n"
    "                      column (default mm), and of the report (default: the unit of\n"
    "                      the first group read)\n"
    "  --distance-unit U   m or yd: the same for ranges (default m)\n"
    "  -h, --help          show this help and end\n"
    "\n"
    "Exit status: 0 when every file was read whole; 1 when the report or the plot could\n"
    "not be written; 2 for unusable input (a file missing or of another shape, a row\n"
    "that cannot be read) or a wrong command line. A group of one hit is listed with its\n"
    "centre and offset and is left out of the pooled figures; it is not an error.\n";

constexpr int kProblemsShownPerFile = 20;

int WrongUsage(std::FILE* err, const std::string& line) {
  std::fprintf(err, "grupmark stats: %s\n%s", line.c_str(), kUsage);
  return 2;
}

bool EndsWith(const std::string& s, const char* ending) {
  const std::size_t n = std::strlen(ending);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

}  // namespace

int RunStatsCommand(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return RunStats(args, stdout, stderr);
}

int RunStats(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  enum class Format { kTable, kCsv, kJson } format = Format::kTable;
  std::string plotPath;
  ReadOptions options;
  bool lengthGiven = false, distanceGiven = false;
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    const bool takesValue = arg == "--plot" || arg == "--unit" || arg == "--distance-unit";
    if (takesValue && !hasValue) {
      if (i + 1 >= args.size()) return WrongUsage(err, "option " + arg + " needs a value");
      value = args[++i];
      hasValue = true;
    }
    if (!takesValue && hasValue) return WrongUsage(err, "option " + arg + " takes no value");
    if (arg == "-h" || arg == "--help") {
      std::fprintf(out, "%s", kUsage);
      return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
    } else if (arg == "--csv") {
      format = Format::kCsv;
    } else if (arg == "--json") {
      format = Format::kJson;
    } else if (arg == "--plot") {
      if (!EndsWith(value, ".png") && !EndsWith(value, ".svg"))
        return WrongUsage(err, "--plot needs a file name ending in .png or .svg: " + value);
      plotPath = value;
    } else if (arg == "--unit") {
      if (!ParseUnit(value, options.lengthUnit))
        return WrongUsage(err, "--unit needs mm, cm or in, not " + value);
      lengthGiven = true;
    } else if (arg == "--distance-unit") {
      if (!ParseUnit(value, options.distanceUnit))
        return WrongUsage(err, "--distance-unit needs m or yd, not " + value);
      distanceGiven = true;
    } else {
      return WrongUsage(err, "unknown option " + args[i]);
    }
  }
  if (files.empty()) return WrongUsage(err, "no journal file given");

  Journal journal;
  for (const std::string& file : files) ReadJournal(file, options, journal);
  std::map<std::string, int> shown;
  for (const JournalProblem& p : journal.problems) {
    const int n = ++shown[p.file];
    if (n <= kProblemsShownPerFile)
      std::fprintf(err, "grupmark stats: %s\n", DescribeProblem(p).c_str());
  }
  for (const auto& [file, n] : shown)
    if (n > kProblemsShownPerFile)
      std::fprintf(err, "grupmark stats: %s: %d more problems not shown\n", file.c_str(),
                   n - kProblemsShownPerFile);

  LengthUnit lengthUnit = options.lengthUnit;
  DistanceUnit distanceUnit = options.distanceUnit;
  for (const JournalGroup& g : journal.groups) {
    if (!g.usable || g.hits.empty()) continue;
    if (!lengthGiven) lengthUnit = g.lengthUnit;
    if (!distanceGiven) distanceUnit = g.distanceUnit;
    break;
  }
  const StatsReport report = SummariseJournal(journal, lengthUnit, distanceUnit);
  switch (format) {
    case Format::kTable:
      WriteStatsTable(out, report);
      break;
    case Format::kCsv:
      WriteStatsCsv(out, report);
      break;
    case Format::kJson:
      WriteStatsJson(out, report);
      break;
  }
  int status = journal.problems.empty() ? 0 : 2;
  if (!plotPath.empty()) {
    std::string error;
    if (!DrawStatsPlot(plotPath, report, error)) {
      std::fprintf(err, "grupmark stats: %s: the plot could not be written: %s\n", plotPath.c_str(),
                   error.c_str());
      if (status == 0) status = 1;
    }
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "grupmark stats: the report could not be written\n");
    if (status == 0) status = 1;
  }
  return status;
}
