/*
 * Turns command-line arguments into a statistics report, messages and an exit status. RunStats
 * guards Run, which does the work in a fixed order: ReadCommandLine fills a CommandLine, the
 * journals are read into one Journal, ChooseGroups gives each journal group a Membership, and
 * SummariseJournal builds the report that the writers and the plot share. The membership list runs
 * parallel to journal.groups, index for index. A non-zero status from an early step ends the run
 * before any report is written, while later troubles are noted in the result and the report still
 * comes out.
 */
#include "stats/stats_command.h"

#include <cmath>
#include <map>
#include <new>

#include "stats/group_label.h"
#include "stats/group_selection.h"
#include "stats/group_summary.h"
#include "stats/journal_reader.h"
#include "stats/stats_export.h"
#include "stats/stats_plot.h"
#include "stats/stats_table.h"

namespace stats {

namespace {

constexpr const char* kUsage =
    "Usage: grupmark stats [OPTION]... [FILE]...\n"
    "Precision statistics of the groups in hit journals (grupmark.tsv, the default\n"
    "FILE), or in any tab-separated file with the columns Group, Distance, Aim.X,\n"
    "Aim.Y, Point.X, Point.Y. For each group and pooled: the centre from the aim,\n"
    "extreme spread, mean radius, sigma with its 90% confidence interval, CEP and\n"
    "R95; pooled also whether the zero is off, the extreme spread to expect of 3, 5\n"
    "and 10 shots, and whether the groups are round.\n"
    "\n"
    "  --group LIST       only the groups numbered so, e.g. 1-5,8\n"
    "  --comment TEXT     only the groups whose comment holds TEXT (any case)\n"
    "  --compare A B      compare two sets, each a LIST or comment:TEXT: is one\n"
    "                     tighter, do their centres differ, how many shots would tell\n"
    "  --circle R         the chance of the next shot within R of the centre and of\n"
    "                     the aim; R a length or an angle: 10mm, 0.5in, 1moa, 0.3mil\n"
    "  --angle U          moa, mil or iphy (inches per hundred yards): the angle\n"
    "                     beside lengths (default moa)\n"
    "  --csv              write CSV instead of the table\n"
    "  --json             write JSON instead of the table\n"
    "  --plot FILE        also draw the groups into FILE (.png or .svg)\n"
    "  --plot-scale S     common (default: every group at one scale) or each\n"
    "  --unit U           mm, cm or in: the length unit of files without a\n"
    "                     Unit.Length column (default mm), and of the report\n"
    "                     (default: the unit of the first group shown)\n"
    "  --distance-unit U  m or yd: the same for ranges (default m)\n"
    "  -h, --help         show this help and end\n"
    "\n"
    "Several --group or --comment options add groups; --group and --comment together\n"
    "take the groups both choose. Exit status: 0 when every file was read whole; 1\n"
    "when the report or the plot could not be written; 2 for unusable input (a file\n"
    "missing or of another shape, a row that cannot be read, a damaged stretch), a\n"
    "choice that chooses no group, or a wrong command line.\n";

// The cap counts per file, so one badly damaged file does not hide the problems of the next.
constexpr int kProblemsShownPerFile = 20;

// Returns the exit status itself, so that a caller can leave with one return statement. The whole
// help follows the message because the command line is what has to change.
int WrongUsage(std::FILE* err, const std::string& line) {
  std::fprintf(err, "grupmark stats: %s\n%s", line.c_str(), kUsage);
  return 2;
}

// The counterpart of WrongUsage for a command line that parsed but cannot be served; the help
// would not explain anything here, so only the one line is printed.
int Refuse(std::FILE* err, const std::string& line) {
  std::fprintf(err, "grupmark stats: %s\n", line.c_str());
  return 2;
}

// The size test has to come first: with a text shorter than the ending, the unsigned subtraction
// would wrap round and substr would throw.
bool EndsWith(const std::string& s, const char* ending) {
  const std::string_view end(ending);
  return s.size() >= end.size() && EqualsIgnoringCase(s.substr(s.size() - end.size()), end);
}

// "10mm", "0.5 in", "1moa": a number above zero and its unit.
bool ParseCircle(const std::string& text, Circle& circle) {
  // The number ends at the first character that cannot belong to one: "10mm" splits at 2, and "0.5
  // in" at 4, which leaves a blank after the digits for ParseNumber. No such character means the
  // unit is missing, and position 0 means the number is.
  const std::size_t unitAt = text.find_first_not_of("0123456789.+-eE ");
  if (unitAt == std::string::npos || unitAt == 0) return false;
  double value = 0;
  // Written as !(value > 0) rather than value <= 0 so that NaN is refused too.
  if (!ParseNumber(std::string_view(text).substr(0, unitAt), value) || !(value > 0)) return false;
  const std::string_view unit = std::string_view(text).substr(unitAt);
  LengthUnit length;
  AngleUnit angle;
  // Set before the unit is known, so a refused text leaves the circle half filled. That does no
  // harm because the caller gives up the whole command line on false.
  circle.given = true;
  if (ParseUnit(unit, length)) {
    circle.metres = value * MetresPer(length);
    // Checked again after scaling, since a tiny number can underflow to zero when it is turned
    // into metres.
    return std::isfinite(circle.metres) && circle.metres > 0;
  }
  if (ParseUnit(unit, angle)) {
    circle.isAngle = true;
    circle.radians = value * RadiansPer(angle);
    return std::isfinite(circle.radians) && circle.radians > 0;
  }
  return false;
}

// Starts out with the values that hold when an option is absent; ReadCommandLine overwrites only
// what was given.
struct CommandLine {
  enum class Format { Table, Csv, Json } format = Format::Table;
  std::string plotPath;
  PlotScale plotScale = PlotScale::Common;
  ReadOptions read;
  // Remember whether the user named the units. If not, Run takes them from the first group it can
  // use.
  bool lengthGiven = false, distanceGiven = false;
  AngleUnit angle = AngleUnit::Moa;
  Circle circle;
  // Kept apart because repeated options of one kind add groups, while the two kinds narrow each
  // other: ChooseGroups wants a group accepted by both.
  GroupChoice numbers, comments;  // --group, --comment
  bool comparing = false;
  GroupChoice sets[2];
  std::vector<std::string> files;
};

// Reads the options into line; 0 to go on, else the exit status (help shown, or a wrong line).
int ReadCommandLine(const std::vector<std::string>& args, CommandLine& line, std::FILE* out,
                    std::FILE* err, bool& helped) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    // A lone "-", an empty argument and everything after "--" count as file names, so a file whose
    // name begins with a dash can still be given.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      line.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    const std::size_t equals = arg.find('=');
    // Splits at the first equals sign only, so "--comment=a=b" keeps "a=b" as its value. Arguments
    // with a single dash are never split.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    static const char* const kTakeValue[] = {"--plot",          "--plot-scale", "--unit",
                                             "--distance-unit", "--angle",      "--group",
                                             "--comment",       "--circle"};
    bool takesValue = false;
    // Only options with exactly one value are in the table. --compare takes two and reads them
    // itself further down.
    for (const char* name : kTakeValue) takesValue = takesValue || arg == name;
    if (takesValue && !hasValue) {
      if (i + 1 >= args.size()) return WrongUsage(err, "option " + arg + " needs a value");
      // The next argument is taken as it stands, even when it looks like an option: "--comment
      // --csv" searches for the text "--csv". Advancing i keeps the loop from reading it again.
      value = args[++i];
      hasValue = true;
    }
    if (!takesValue && hasValue) return WrongUsage(err, "option " + arg + " takes no value");
    std::string error;
    if (arg == "-h" || arg == "--help") {
      std::fprintf(out, "%s", kUsage);
      // Status 0 alone would mean "go on", so this flag is what tells Run to stop after the help.
      helped = true;
      // The flush forces buffered text out now, so that a full disk or closed pipe shows up as
      // status 1.
      return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
    } else if (arg == "--csv") {
      line.format = CommandLine::Format::Csv;
    } else if (arg == "--json") {
      line.format = CommandLine::Format::Json;
    } else if (arg == "--plot") {
      if (!EndsWith(value, ".png") && !EndsWith(value, ".svg"))
        return WrongUsage(err, "--plot needs a file name ending in .png or .svg: " + value);
      line.plotPath = value;
    } else if (arg == "--plot-scale") {
      if (value != "common" && value != "each")
        return WrongUsage(err, "--plot-scale needs common or each, not " + value);
      line.plotScale = value == "each" ? PlotScale::Each : PlotScale::Common;
    } else if (arg == "--unit") {
      if (!ParseUnit(value, line.read.lengthUnit))
        return WrongUsage(err, "--unit needs mm, cm or in, not " + value);
      line.lengthGiven = true;
    } else if (arg == "--distance-unit") {
      if (!ParseUnit(value, line.read.distanceUnit))
        return WrongUsage(err, "--distance-unit needs m or yd, not " + value);
      line.distanceGiven = true;
    } else if (arg == "--angle") {
      if (!ParseUnit(value, line.angle))
        return WrongUsage(err, "--angle needs moa, mil or iphy, not " + value);
    } else if (arg == "--group") {
      // The same choice is passed each time, which is how several --group options can add up.
      if (!ParseGroupList(value, line.numbers, error)) return WrongUsage(err, "--group " + error);
    } else if (arg == "--comment") {
      if (value.empty()) return WrongUsage(err, "--comment needs a text");
      line.comments.comments.push_back(value);
      // The joined text, such as "zero, cold" for two options, is what ChooseGroups quotes when
      // nothing is chosen.
      line.comments.text += (line.comments.text.empty() ? "" : ", ") + value;
    } else if (arg == "--circle") {
      if (!ParseCircle(value, line.circle))
        return WrongUsage(err,
                          "--circle needs a radius above zero with its unit (mm, cm, in, "
                          "moa, mil, iphy), such as 10mm or 1moa, not " +
                              value);
    } else if (arg == "--compare") {
      // Both sets must follow: with --compare at index 0 there have to be at least three
      // arguments. The check lets the loop below advance i twice without running past the end.
      if (i + 2 >= args.size()) return WrongUsage(err, "option --compare needs two sets, A and B");
      for (int k = 0; k < 2; ++k) {
        const std::string& set = args[++i];
        if (!ParseGroupSet(set, line.sets[k], error))
          return WrongUsage(err, std::string("--compare: set ") + (k ? "B " : "A ") + error);
      }
      line.comparing = true;
    } else {
      return WrongUsage(err, "unknown option " + args[i]);
    }
  }
  // Tested after the loop so that the order of the two options makes no difference.
  if (line.comparing && line.format == CommandLine::Format::Csv)
    return WrongUsage(err,
                      "--compare and --csv do not go together: the comparison is in the "
                      "table and in --json");
  if (line.files.empty()) line.files.push_back("grupmark.tsv");
  return 0;
}

// Which journal groups are shown, and in which set; 0, or the exit status with its line said.
int ChooseGroups(const CommandLine& line, const Journal& journal,
                 std::vector<Membership>& membership, std::FILE* err) {
  // One entry per journal group at the same index, which SummariseJournal relies on being handed.
  // A group that no test below picks stays Left.
  membership.assign(journal.groups.size(), Membership::Left);
  std::size_t shown = 0, inSet[2] = {0, 0};
  for (std::size_t i = 0; i < journal.groups.size(); ++i) {
    const JournalGroup& g = journal.groups[i];
    // --group and --comment narrow first, also in a comparison, so a set can only contain groups
    // that passed both.
    if (!Chooses(line.numbers, g) || !Chooses(line.comments, g)) continue;
    if (!line.comparing) {
      membership[i] = Membership::Shown;
      ++shown;
      continue;
    }
    const bool a = Chooses(line.sets[0], g), b = Chooses(line.sets[1], g);
    if (a && b) {
      LabelStyle style;
      // The file name is added to the group's name only when several files were read and the
      // number alone could be ambiguous.
      style.withFile = journal.files.size() > 1;
      return Refuse(err, "--compare: group " + GroupName(journal, style, i) +
                             " is in both sets; a load is compared with another, not itself");
    }
    // A group in neither set is not an error; it stays Left and takes no part in the comparison.
    if (a || b) membership[i] = a ? Membership::SetA : Membership::SetB;
    if (a || b) ++inSet[a ? 0 : 1];
  }
  // Rebuilds the narrowing options as text for the two refusals below.
  std::string narrowed;
  if (!line.numbers.text.empty()) narrowed += " --group " + line.numbers.text;
  if (!line.comments.text.empty()) narrowed += " --comment " + line.comments.text;
  // Without a narrowing option, zero groups is no refusal: a journal that holds none goes on to an
  // empty report.
  if (!line.comparing && shown == 0 && !narrowed.empty())
    return Refuse(err, "no group is chosen by" + narrowed);
  for (int k = 0; line.comparing && k < 2; ++k)
    if (inSet[k] == 0)
      return Refuse(err, std::string("--compare: set ") + (k ? "B" : "A") + " (" +
                             line.sets[k].text + ") chooses no group" +
                             (narrowed.empty() ? "" : " among" + narrowed));
  return 0;
}

int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CommandLine line;
  bool helped = false;
  const int status = ReadCommandLine(args, line, out, err, helped);
  // Both conditions are needed, because successfully shown help also has status 0.
  if (status != 0 || helped) return status;
  std::string plotError;
  // Asked before the journals are read, so that an impossible plot path is refused before the long
  // work rather than after it.
  if (!line.plotPath.empty() && !PlotFileAllowed(line.plotPath, plotError))
    return Refuse(err, line.plotPath + ": the plot cannot be written: " + plotError);

  Journal journal;
  // All files share one journal, so groups and problems name their file by its index in
  // journal.files.
  for (const std::string& file : line.files) ReadJournal(file, line.read, journal);
  std::map<int, int> shownProblems;
  for (const JournalProblem& p : journal.problems) {
    // A missing key starts at 0, and counting goes on past the cap. With 23 problems in one file,
    // 20 are printed and the next loop reports 3 more.
    const int n = ++shownProblems[p.file];
    if (n <= kProblemsShownPerFile)
      std::fprintf(err, "grupmark stats: %s\n", DescribeProblem(journal, p).c_str());
  }
  for (const auto& [file, n] : shownProblems)
    if (n > kProblemsShownPerFile)
      std::fprintf(err, "grupmark stats: %s: %d more problems not shown\n",
                   journal.files[static_cast<std::size_t>(file)].c_str(),
                   n - kProblemsShownPerFile);

  // Nothing read at all: the lines above say why, and an empty report would say nothing more.
  if (journal.groups.empty() && !journal.problems.empty()) return 2;
  std::vector<Membership> membership;
  if (const int chosen = ChooseGroups(line, journal, membership, err); chosen != 0) return chosen;
  SummaryOptions options;
  options.lengthUnit = line.read.lengthUnit;
  options.distanceUnit = line.read.distanceUnit;
  options.angleUnit = line.angle;
  options.circle = line.circle;
  options.comparing = line.comparing;
  // The first shown group that is usable and has hits lends its units to the whole report. The two
  // units are settled separately, so --unit alone still leaves the range unit to the journal. If
  // no group qualifies, the values set above remain.
  for (std::size_t i = 0; i < journal.groups.size(); ++i) {
    const JournalGroup& g = journal.groups[i];
    if (membership[i] == Membership::Left || !g.usable || g.hits.empty()) continue;
    if (!line.lengthGiven) options.lengthUnit = g.lengthUnit;
    if (!line.distanceGiven) options.distanceUnit = g.distanceUnit;
    break;
  }
  const StatsReport report = SummariseJournal(journal, membership, options);
  const SetNames names{line.sets[0].text, line.sets[1].text};
  // Problems while reading do not stop the report; they only make the status 2.
  int result = journal.problems.empty() ? 0 : 2;
  // Choosing groups is not enough for a comparison, as each set also needs an estimate of its
  // spread. The report is still written with what there is.
  for (int k = 0; line.comparing && k < 2; ++k) {
    if (report.sets[k].estimated) continue;
    std::fprintf(err, "grupmark stats: --compare: set %s (%s) has no group of two or more hits\n",
                 k ? "B" : "A", line.sets[k].text.c_str());
    result = 2;
  }
  switch (line.format) {
    case CommandLine::Format::Table:
      WriteStatsTable(out, report, journal, names);
      break;
    case CommandLine::Format::Csv:
      WriteStatsCsv(out, report, journal);
      break;
    case CommandLine::Format::Json:
      WriteStatsJson(out, report, journal, names);
      break;
  }
  if (!line.plotPath.empty() &&
      !DrawStatsPlot(line.plotPath, report, journal, line.plotScale, plotError)) {
    std::fprintf(err, "grupmark stats: %s: the plot could not be written: %s\n",
                 line.plotPath.c_str(), plotError.c_str());
    // Never lowers a 2 to a 1: unusable input outranks a failed write.
    if (result == 0) result = 1;
  }
  // The one check for the report's writes. fflush catches what was still buffered, and ferror what
  // failed earlier, since the stream keeps its error flag.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "grupmark stats: the report could not be written\n");
    if (result == 0) result = 1;
  }
  return result;
}

}  // namespace

// Expects argc and argv already moved past the program name, as main does; otherwise that name
// would be taken for a journal file.
int RunStatsCommand(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return RunStats(args, stdout, stderr);
}

int RunStats(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  // By the time the handler runs, unwinding has released what Run held. The message is a fixed
  // string, so writing it needs no std::string. Other exceptions pass through.
  try {
    return Run(args, out, err);
  } catch (const std::bad_alloc&) {
    // A journal too large for the memory there is: said, not a crash.
    std::fputs("grupmark stats: out of memory\n", err);
    return 2;
  }
}

}  // namespace stats
