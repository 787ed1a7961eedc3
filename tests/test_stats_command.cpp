#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/journal_columns.h"
#include "stats/stats_command.h"
#include "tests/journal_text.h"
#include "tests/scratch_directory.h"

namespace {

using stats::RunStats;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string ReadBack(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
  std::fclose(f);
  return s;
}

Result RunCommand(const std::vector<std::string>& args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Result r;
  r.status = RunStats(args, out, err);
  r.out = ReadBack(out);
  r.err = ReadBack(err);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The words of the line after the first one that starts with start; empty when there is none.
std::vector<std::string> WordsAfter(const std::string& text, const std::string& start,
                                    int skip = 1) {
  const std::vector<std::string> lines = Lines(text);
  for (std::size_t i = 0; i + skip < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) return Words(lines[i + skip]);
  return {};
}

// The number after "name": in JSON text, from the first match at or after from.
double JsonValue(const std::string& json, const std::string& name, std::size_t from = 0) {
  const std::size_t at = json.find("\"" + name + "\": ", from);
  if (at == std::string::npos) return NAN;
  return std::strtod(json.c_str() + at + name.size() + 4, nullptr);
}

class StatsCommand : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  ScratchDirectory scratch_;
  const std::string dir_ = scratch_.path;
};

const std::string kHeader = common::JournalHeaderRow();

// Two 3-hit groups (triangles with 12.7 mm sides, the second 10 mm right of and above its aim)
// and a one-hit group, at 100 m.
std::string Journal() {
  return kHeader + JournalHit("A", 1, 100, 0, 0, -6.35, -3.666174, "42.0gr") +
         JournalHit("A", 1, 100, 0, 0, 6.35, -3.666174, "42.0gr") +
         JournalHit("A", 1, 100, 0, 0, 0, 7.332348, "42.0gr") +
         JournalHit("A", 2, 100, 0, 0, 3.65, 6.333826, "42.5gr") +
         JournalHit("A", 2, 100, 0, 0, 16.35, 6.333826, "42.5gr") +
         JournalHit("A", 2, 100, 0, 0, 10, 17.332348, "42.5gr") +
         JournalHit("A", 3, 100, 0, 0, 1, 1, "cold bore", "unfinished");
}

TEST_F(StatsCommand, TableForEveryGroupAndPooled) {
  const Result r = RunCommand({Write("grupmark.tsv", Journal())});
  EXPECT_EQ(r.status, 0);  // a one-hit group is no error
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Words(Lines(r.out)[0]), (std::vector<std::string>{"Right", "Up", "Offset", "ES", "MR",
                                                              "Sigma", "90%", "CI", "CEP", "R95"}));
  // A group is named by its number and comment. A triangle with sides s has mean radius
  // s / sqrt 3 and, by the published closed form (see the estimator tests), sigma
  // (4/3) sqrt(2/pi) s / 4 = 6.755 mm with the 90% interval 4.1 to 15.1, CEP 1.1774 sigma and
  // R95 2.4477 sigma.
  EXPECT_EQ(WordsAfter(r.out, "1  42.0gr  (3 hits at 100 m)"),
            (std::vector<std::string>{"mm", "0.0", "0.0", "0.0", "12.7", "7.3", "6.8", "4.1", "-",
                                      "15.1", "8.0", "16.5"}))
      << r.out;
  // 10 mm at 100 m is 0.34 MOA.
  EXPECT_EQ(WordsAfter(r.out, "2  42.5gr  (3 hits at 100 m)", 2),
            (std::vector<std::string>{"MOA", "0.34", "0.34", "0.49", "0.44", "0.25", "0.23", "0.14",
                                      "-", "0.52", "0.27", "0.57"}));
  EXPECT_NE(r.out.find("\n3  cold bore  (1 hit at 100 m, unfinished)\n"), std::string::npos);
  // Pooled: the centre of all six hits is 5 mm right and up.
  EXPECT_EQ(WordsAfter(r.out,
                       "Pooled: 2 groups, 6 hits, each about its own centre (8 degrees "
                       "of freedom)")[1],
            "5.0");
  EXPECT_NE(r.out.find("Group 3: one hit: no dispersion, not pooled."), std::string::npos);
  for (const std::string& line : Lines(r.out)) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(StatsCommand, BadInputIsReportedAndTheRestStillAnalysed) {
  const std::string journal = Write(
      "grupmark.tsv", Journal() +
                          JournalRow({{common::JournalColumn::Session, "A"},
                                      {common::JournalColumn::Group, "4"},
                                      {common::JournalColumn::Distance, "100"},
                                      {common::JournalColumn::AimX, "0"},
                                      {common::JournalColumn::AimY, "0"},
                                      {common::JournalColumn::PointX, "x"},
                                      {common::JournalColumn::PointY, "1"},
                                      {common::JournalColumn::Status, "finished"}}) +
                          std::string(3000, '\0') + "\n" + JournalHit("B", 1, 100, 0, 0, 1, 1, ""));
  const std::string other = Write("other.csv", "a,b\n1,2\n");
  const Result r = RunCommand({"--csv", dir_ + "/missing.tsv", journal, other});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "grupmark stats: " + dir_ +
                       "/missing.tsv: cannot be opened: No such file or directory\n"
                       "grupmark stats: " +
                       journal +
                       ": row 9, column Point.X: \"x\" is not a number\n"
                       "grupmark stats: " +
                       journal +
                       ": row 10: a damaged stretch (3001 bytes, with NUL bytes), skipped\n"
                       "grupmark stats: " +
                       other +
                       ": is not a hit journal: the header has no column Group, Distance, Aim.X, "
                       "Aim.Y, Point.X, Point.Y\n");
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), 7u) << r.out;  // header, groups 1 to 4, B's group 1, pooled
  EXPECT_EQ(rows[0].substr(0, 49), "file,group,session,status,date,comments,first_row");
  EXPECT_NE(rows[4].find(",4,A,finished,,,9,0,,m,mm,,,"), std::string::npos) << rows[4];
  EXPECT_NE(rows[4].find("not analysed"), std::string::npos);
  EXPECT_NE(rows[5].find(",1,B,finished,,,11,1,100,"), std::string::npos) << rows[5];
  EXPECT_EQ(rows[6].substr(0, 17), ",pooled,,,,,,6,10");
  // Nothing read at all: the line says why, and no empty report follows.
  const Result none = RunCommand({dir_ + "/missing.tsv"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
}

TEST_F(StatsCommand, JsonAndUnits) {
  // Inches and yards from the command line for a file that does not name its units.
  const std::string path =
      Write("r.tsv",
            "Group\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\n1\t100\t0\t0\t0\t0\n"
            "1\t100\t0\t0\t1.047\t0\n");
  const Result r = RunCommand({"--json", "--unit", "in", "--distance-unit=yd", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"lengthUnit\": \"in\",\n  \"distanceUnit\": \"yd\""), std::string::npos)
      << r.out;
  // 1.047" at 100 yd: 1.047 / 1.047198 MOA.
  EXPECT_NEAR(JsonValue(r.out, "moa", r.out.find("extremeSpread")), 0.999811, 1e-6);
  EXPECT_NE(r.out.find("\"pooled\": {\"groups\": 1, \"shots\": 2, \"degreesOfFreedom\": 2"),
            std::string::npos);
  // The report's unit converts a journal that names its own.
  const Result cm = RunCommand({"--json", "--unit", "cm", Write("j.tsv", Journal())});
  EXPECT_NE(cm.out.find("\"offsetX\": {\"length\": 1"), std::string::npos) << cm.out;
  EXPECT_NE(cm.out.find("\"extremeSpread\": {\"length\": 1.27"), std::string::npos);
  // The table's angle: 10 mm at 100 m is 0.1 mil, and 0.3600 IPHY (10 / 25.4 inches at 109.36
  // yards).
  const Result mil = RunCommand({"--angle", "mil", Write("k.tsv", Journal())});
  EXPECT_EQ(WordsAfter(mil.out, "2  42.5gr", 2)[0], "mil");
  EXPECT_EQ(WordsAfter(mil.out, "2  42.5gr", 2)[1], "0.100");
  const Result iphy = RunCommand({"--angle", "iphy", Write("k.tsv", Journal())});
  EXPECT_EQ(WordsAfter(iphy.out, "2  42.5gr", 2)[0], "IPHY");
  EXPECT_EQ(WordsAfter(iphy.out, "2  42.5gr", 2)[1], "0.36");
}

// Sets A (groups 1 and 2, 5 hits each) and B (group 3, 6 hits) at 100 m, in mm; every figure
// of the comparison, the circle and the shape against R 4.2.2 from the same coordinates:
//   c4 <- function(m) sqrt(2/(m-1)) * gamma(m/2) / gamma((m-1)/2)
//   sigma = sqrt(S / k) / c4(k + 1) for S and k within groups; F = (S_A/k_A) / (S_B/k_B),
//   p = 2 min(pf(F, k_A, k_B), pf(F, k_A, k_B, lower.tail = FALSE)); T about each set's mean,
//   pf(T / 2, 2, 2 (n_A + n_B - 2), lower.tail = FALSE); the centre's circle
//   s sqrt(2 qf(0.9, 2, 2 (n - 1)) / n); the next shot 1 - exp(-R^2 / 2 sigma^2) and
//   pchisq((R / sigma)^2, 2, ncp = (C / sigma)^2); the shape from eigen() of the scatter matrix.
std::string ComparedJournal() {
  const int group[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3};
  const int x[] = {1, -3, 5, 0, 2, 10, 12, 8, 11, 9, -5, -1, -8, -3, -6, -2};
  const int y[] = {2, 4, -1, 0, 3, 1, -2, 4, 0, 2, -5, -9, -2, -4, -7, -3};
  std::string text = kHeader;
  for (int i = 0; i < 16; ++i)
    text += JournalHit("S", group[i], 100, 0, 0, x[i], y[i], group[i] < 3 ? "load A" : "load B");
  return text;
}

TEST_F(StatsCommand, ComparisonCircleAndShapeMatchR) {
  const std::string journal = Write("grupmark.tsv", ComparedJournal());
  const Result r =
      RunCommand({"--json", "--circle", "3mm", "--compare", "1-2", "comment:LOAD B", journal});
  ASSERT_EQ(r.status, 0) << r.err;
  auto near6 = [](double value, double expected) {
    EXPECT_NEAR(value, expected, 1e-6 * std::fabs(expected));
  };
  const std::size_t comparison = r.out.find("\"comparison\"");
  const std::size_t a = r.out.find("\"a\": {", comparison), b = r.out.find("\"b\": {", comparison);
  near6(JsonValue(r.out, "moa", r.out.find("\"sigma\"", a)), 0.0786635170725844);
  near6(JsonValue(r.out, "moa", r.out.find("\"sigma\"", b)), 0.0924725344525861);
  near6(JsonValue(r.out, "sigmaRatio", comparison), 0.850668985534488);
  near6(JsonValue(r.out, "varianceRatio", comparison), 0.73728813559322);
  near6(JsonValue(r.out, "sigmaP", comparison), 0.56616569758749);
  near6(JsonValue(r.out, "centreP", comparison), 4.41821191946265e-06);
  EXPECT_EQ(JsonValue(r.out, "shotsNeeded", comparison), 215);
  EXPECT_EQ(JsonValue(r.out, "groupSize", comparison), 5);
  near6(JsonValue(r.out, "moa", r.out.find("\"centreCiRadius\"", a)), 0.099025627716551);
  near6(JsonValue(r.out, "moa", r.out.find("\"offset\"", a)), 0.194285924695988);
  EXPECT_NE(r.out.find("\"zeroOff\": true", a), std::string::npos);
  near6(JsonValue(r.out, "moa", r.out.find("\"5\"", a)), 3.0659 * 0.0786635170725844);

  const std::size_t g3 = r.out.find("\"group\": 3");
  EXPECT_NE(r.out.find("\"set\": \"B\"", g3), std::string::npos);
  near6(JsonValue(r.out, "aboutCentre", g3), 0.463087605143302);
  near6(JsonValue(r.out, "aboutAim", g3), 0.0517873034228056);
  near6(JsonValue(r.out, "elongation", g3), 1.59565694211577);
  near6(JsonValue(r.out, "elongationP", g3), 0.655939594958482);

  // The same in words: the verdicts, each in one line.
  const Result table = RunCommand({"--compare", "1-2", "comment:load b", journal});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("\n  No evidence that A is tighter (p = 0.57).\n"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("(43 groups of 5)"), std::string::npos);
  EXPECT_NE(table.out.find("they differ (p < 0.001)"), std::string::npos);
  for (const std::string& line : Lines(table.out)) EXPECT_LE(line.size(), 80u) << line;
}

// Choosing groups by number and comment, from one file or several.
TEST_F(StatsCommand, ChoosesGroups) {
  const std::string journal = Write("grupmark.tsv", Journal());
  const std::string other = Write("other.tsv", Journal());
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> shown;  // the label lines' first words
  } cases[] = {
      {{"--group", "1-2", journal}, {"1", "2"}},
      {{"--group", "3,1", journal}, {"1", "3"}},
      {{"--group", "2", "--group", "3", journal}, {"2", "3"}},
      {{"--comment", "42.", journal}, {"1", "2"}},
      {{"--comment", "COLD", "--comment", "42.0", journal}, {"1", "3"}},
      {{"--comment", "42", "--group", "2-3", journal}, {"2"}},
      {{"--group", "2", journal, other}, {journal + ":2", other + ":2"}},
  };
  for (const auto& c : cases) {
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> shown;
    const std::vector<std::string> lines = Lines(r.out);
    for (std::size_t i = 1; i < lines.size(); ++i)
      if (lines[i - 1].empty() && !lines[i].empty() && lines[i][0] != ' ' &&
          lines[i].find("  (") != std::string::npos)
        shown.push_back(Words(lines[i])[0]);
    EXPECT_EQ(shown, c.shown) << c.args[1];
  }
}

// A choice that chooses nothing, or sets that cannot be compared: one line naming it, exit 2.
TEST_F(StatsCommand, ChoicesThatChooseNothing) {
  const std::string journal = Write("grupmark.tsv", Journal());
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--group", "7-9"}, "grupmark stats: no group is chosen by --group 7-9"},
      {{"--comment", "44gr", "--group", "1"},
       "grupmark stats: no group is chosen by --group 1 --comment 44gr"},
      {{"--compare", "1", "9"}, "grupmark stats: --compare: set B (9) chooses no group"},
      {{"--compare", "1-2", "2-3"},
       "grupmark stats: --compare: group 2 is in both sets; a load is compared with another, not "
       "itself"},
      {{"--compare", "1", "3"},
       "grupmark stats: --compare: set B (3) has no group of two or "
       "more hits"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(journal);
    const Result r = RunCommand(args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.err, c.line + "\n") << c.line;
  }
}

// An 8.8 to 1 group is said to be not round; a round one is not.
TEST_F(StatsCommand, SaysWhenAGroupIsNotRound) {
  std::string text = kHeader;
  const double along[] = {-4, -3, -2, -1, 0, 1, 2, 3, 4, 0};
  const double across[] = {0.5, -0.5, 0.4, -0.4, 0.3, -0.3, 0.2, -0.2, 0.1, -0.1};
  const std::string comment(90, 'w');  // too long for its line: shortened
  for (int i = 0; i < 10; ++i)
    text += JournalHit("S", 1, 100, 0, 0, across[i], 8.8 * along[i] / 2.72, comment);
  const Result r = RunCommand({Write("grupmark.tsv", text)});
  EXPECT_NE(r.out.find("  Not round: strung up and down, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n1  www"), std::string::npos);
  EXPECT_NE(r.out.find("w...  (10 hits at 100 m)\n"), std::string::npos);
  for (const std::string& line : Lines(r.out)) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_NE(r.out.find("Shape: not round: strung up and down"), std::string::npos);
  const Result round = RunCommand({Write("round.tsv", Journal())});
  EXPECT_EQ(round.out.find("ot round"), std::string::npos) << round.out;
}

TEST_F(StatsCommand, Plots) {
  const std::string journal = Write("grupmark.tsv", Journal());
  for (const char* name : {"sheet.png", "sheet.SVG"}) {
    const std::string plot = dir_ + "/" + name;
    for (const char* scale : {"common", "each"}) {
      const Result r = RunCommand({"--plot", plot, "--plot-scale", scale, journal});
      EXPECT_EQ(r.status, 0) << r.err;
      std::ifstream in(plot, std::ios::binary);
      std::string head(8, '\0');
      in.read(head.data(), 8);
      EXPECT_EQ(head, name[6] == 'p' ? std::string("\x89PNG\r\n\x1a\n") : std::string("<?xml ve"));
    }
  }
  const Result r = RunCommand({"--plot", dir_ + "/no/such/dir/sheet.png", journal});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the plot could not be written"), std::string::npos);
}

// A sheet that cannot be written whole (here the file size limit stops it, as a full disk
// would) leaves the earlier one as it was, and nothing beside it; an output that is no regular
// file is refused at once, not waited on.
TEST_F(StatsCommand, PlotIsReplacedWholeOrNotAtAll) {
  const std::string journal = Write("grupmark.tsv", Journal());
  const std::string plot = Write("sheet.png", "the earlier sheet");
  const std::string errors = dir_ + "/errors.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::FILE* out = std::fopen("/dev/null", "w");
    std::FILE* err = std::fopen(errors.c_str(), "w");
    const int status = RunStats({"--plot", plot, journal}, out, err);
    std::fclose(err);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream said(errors);
  std::string line;
  std::getline(said, line);
  EXPECT_EQ(line, "grupmark stats: " + plot + ": the plot could not be written: File too large");
  std::ifstream in(plot);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "the earlier sheet");

  const std::string device = dir_ + "/null.png";
  ASSERT_EQ(symlink("/dev/null", device.c_str()), 0);
  const std::string fifo = dir_ + "/fifo.svg";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir_ + "/folder.png";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (const std::string& path : {device, fifo, folder}) {
    const Result r = RunCommand({"--plot", path, journal});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "grupmark stats: " + path + ": the plot cannot be written: it is " +
                         (path == folder ? "a folder\n" : "not a regular file\n"));
  }
  // Only the files made here: no temporary file left behind.
  std::string listing;
  if (std::FILE* ls = popen(("ls -A '" + dir_ + "'").c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, ls)) > 0) listing.append(buffer, n);
    pclose(ls);
  }
  EXPECT_EQ(Lines(listing).size(), 6u) << listing;
}

TEST_F(StatsCommand, CommandLine) {
  const Result help = RunCommand({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: grupmark stats [OPTION]... [FILE]...\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  for (const std::string& line : Lines(help.out)) EXPECT_LE(line.size(), 80u) << line;
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--frobnicate", "x.tsv"}, "grupmark stats: unknown option --frobnicate"},
      {{"-q"}, "grupmark stats: unknown option -q"},
      {{"--plot", "sheet.jpg", "x.tsv"},
       "grupmark stats: --plot needs a file name ending in .png or .svg: sheet.jpg"},
      {{"--unit", "ft", "x.tsv"}, "grupmark stats: --unit needs mm, cm or in, not ft"},
      {{"x.tsv", "--plot"}, "grupmark stats: option --plot needs a value"},
      {{"--csv=yes", "x.tsv"}, "grupmark stats: option --csv takes no value"},
      {{"--angle", "rad"}, "grupmark stats: --angle needs moa, mil or iphy, not rad"},
      {{"--plot-scale", "some"}, "grupmark stats: --plot-scale needs common or each, not some"},
      {{"--group", "1-"}, "grupmark stats: --group needs group numbers such as 1-5,8, not \"1-\""},
      {{"--group", "a"}, "grupmark stats: --group needs group numbers such as 1-5,8, not \"a\""},
      {{"--group", "1,,2"},
       "grupmark stats: --group needs group numbers such as 1-5,8, not \"1,,2\""},
      {{"--group", "5-1"}, "grupmark stats: --group has a range that runs backwards: \"5-1\""},
      {{"--comment="}, "grupmark stats: --comment needs a text"},
      {{"--compare", "1"}, "grupmark stats: option --compare needs two sets, A and B"},
      {{"--compare", "1", "comment:"},
       "grupmark stats: --compare: set B needs a text after comment:"},
      {{"--compare", "1", "2", "--csv"},
       "grupmark stats: --compare and --csv do not go together: the comparison is in the table "
       "and in --json"},
  };
  for (const auto& c : cases) {
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.line + "\n" + help.out) << c.line;
  }
  for (const char* radius : {"10", "-1mm", "0mm", "1e999mm", "nanmm", "5ft", "mm", "1 m o a"}) {
    const Result r = RunCommand({"--circle", radius});
    EXPECT_EQ(r.status, 2) << radius;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              std::string("grupmark stats: --circle needs a radius above zero with its unit (mm, "
                          "cm, in, moa, mil, iphy), such as 10mm or 1moa, not ") +
                  radius);
  }
}

// The whole program: "stats" as the first word runs the command and nothing else, so no title
// screen and no graphics start even where a display could be found; with no file it reads
// ./grupmark.tsv.
TEST_F(StatsCommand, ProgramRunsTheCommand) {
  Write("grupmark.tsv", Journal());
  const std::string command = std::string("cd '") + dir_ +
                              "' && DISPLAY=:99 '" GRUPMARK_BINARY
                              "' stats --frobnicate >out.txt 2>err.txt </dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream err(dir_ + "/err.txt");
  std::string first;
  std::getline(err, first);
  EXPECT_EQ(first, "grupmark stats: unknown option --frobnicate");

  status = std::system((std::string("cd '") + dir_ +
                        "' && DISPLAY=:99 '" GRUPMARK_BINARY
                        "' stats --group 2 >out.txt 2>err.txt </dev/null")
                           .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // "-": standard input, a pipe.
  status = std::system((std::string("cd '") + dir_ +
                        "' && cat grupmark.tsv | '" GRUPMARK_BINARY
                        "' stats --group 2 - >in.txt 2>err.txt")
                           .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (const char* name : {"/out.txt", "/in.txt"}) {
    std::ifstream out(dir_ + name);
    std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\n2  42.5gr  (3 hits at 100 m)\n"), std::string::npos) << text;
  }
  EXPECT_EQ(access((dir_ + "/session.inf").c_str(), F_OK), -1);  // the program proper never ran
  EXPECT_EQ(access((dir_ + "/grupmark.msr").c_str(), F_OK), -1);
}

// Too little memory for a journal is a line and exit 2, not an abort.
TEST_F(StatsCommand, OutOfMemoryIsALine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
#endif
  std::string text = kHeader;
  for (int i = 0; i < 400000; ++i) text += JournalHit("S", i, 100, 0, 0, 1, 2, "");
  const std::string journal = Write("grupmark.tsv", text);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(open((dir_ + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    const rlimit limit{96 << 20, 96 << 20};  // 400,000 groups need more
    setrlimit(RLIMIT_AS, &limit);
    execl(GRUPMARK_BINARY, GRUPMARK_BINARY, "stats", journal.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream err(dir_ + "/err.txt");
  std::string line;
  std::getline(err, line);
  EXPECT_EQ(line, "grupmark stats: out of memory");
}

}  // namespace
