#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stats/stats_command.h"
#include "tests/scratch_directory.h"

namespace {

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

const std::string kHeader =
    "Session\tGroup\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\tHit\tStatus\tUnit.Length\t"
    "Unit.Distance\n";

// Two 3-hit groups (triangles with 12.7 mm sides, the second 10 mm right of and above its aim)
// and a one-hit group, at 100 m.
std::string Journal() {
  return kHeader +
         "A\t1\t100\t0\t0\t-6.35\t-3.666174\t1\tfinished\tmm\tm\n"
         "A\t1\t100\t0\t0\t6.35\t-3.666174\t2\tfinished\tmm\tm\n"
         "A\t1\t100\t0\t0\t0\t7.332348\t3\tfinished\tmm\tm\n"
         "A\t2\t100\t0\t0\t3.65\t6.333826\t1\tfinished\tmm\tm\n"
         "A\t2\t100\t0\t0\t16.35\t6.333826\t2\tfinished\tmm\tm\n"
         "A\t2\t100\t0\t0\t10\t17.332348\t3\tfinished\tmm\tm\n"
         "A\t3\t100\t0\t0\t1\t1\t1\tunfinished\tmm\tm\n";
}

TEST_F(StatsCommand, TableForEveryGroupAndPooled) {
  const Result r = RunCommand({Write("grupmark.tsv", Journal())});
  EXPECT_EQ(r.status, 0);  // a one-hit group is no error
  EXPECT_EQ(r.err, "");
  const std::string expectedHeader =
      "Group   Shots  Range  Unit  Centre X  Centre Y  Right     Up  Offset     MR     ES  "
      "Sigma   Sigma 90% CI    CEP    R95";
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), expectedHeader);
  // A triangle with sides s has mean radius s / sqrt 3 and, by the published closed form (see
  // the estimator tests), sigma (4/3) sqrt(2/pi) s / 4 = 6.755 mm with the 90 % interval 4.1 to
  // 15.1, CEP 1.1774 sigma and R95 2.4477 sigma.
  EXPECT_NE(r.out.find("\n1           3  100 m    mm       0.0       0.0    0.0    0.0     0.0    "
                       "7.3   12.7    6.8     4.1 - 15.1    8.0   16.5\n"),
            std::string::npos)
      << r.out;
  // 10 mm at 100 m is 0.1 mil and 0.34 MOA.
  EXPECT_NE(r.out.find("\n2           3  100 m    mm      10.0      10.0   10.0   10.0    14.1"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n                       MOA                       0.34   0.34    0.49"),
            std::string::npos);
  EXPECT_NE(r.out.find("Pooled      6  100 m"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Pooled: 2 groups of two or more hits, 6 hits, each about its own centre; "
                       "8 degrees of freedom."),
            std::string::npos);
  EXPECT_NE(r.out.find("Group 3: one hit: no dispersion, not pooled."), std::string::npos);
}

TEST_F(StatsCommand, BadInputIsReportedAndTheRestStillAnalysed) {
  const std::string journal =
      Write("grupmark.tsv", Journal() + "A\t4\t100\t0\t0\tx\t1\t1\tfinished\tmm\tm\n");
  const std::string other = Write("other.csv", "a,b\n1,2\n");
  const Result r = RunCommand({"--csv", dir_ + "/missing.tsv", journal, other});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "grupmark stats: " + dir_ +
                       "/missing.tsv: cannot be opened: No such file or directory\n"
                       "grupmark stats: " +
                       journal +
                       ": row 9, column Point.X: \"x\" is not a number\n"
                       "grupmark stats: " +
                       other +
                       ": is not a hit journal: the header has no column Group, Distance, Aim.X, "
                       "Aim.Y, Point.X, Point.Y\n");
  std::istringstream lines(r.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 6u) << r.out;  // header, groups 1 to 4, pooled
  EXPECT_EQ(rows[0].substr(0, 40), "file,group,session,status,date,first_row");
  EXPECT_NE(rows[4].find(",4,A,finished,,9,0,,m,mm,,,"), std::string::npos) << rows[4];
  EXPECT_NE(rows[4].find("not analysed"), std::string::npos);
  EXPECT_EQ(rows[5].substr(0, 17), ",pooled,,,,,6,100");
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
  EXPECT_NE(r.out.find("\"extremeSpread\": {\"length\": 1.047, \"moa\": 0.99"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"pooled\": {\"groups\": 1, \"shots\": 2, \"degreesOfFreedom\": 2"),
            std::string::npos);
  // The report's unit converts a journal that names its own.
  const Result mm = RunCommand({"--json", "--unit", "cm", Write("j.tsv", Journal())});
  EXPECT_NE(mm.out.find("\"offsetX\": {\"length\": 1"), std::string::npos) << mm.out;
  EXPECT_NE(mm.out.find("\"extremeSpread\": {\"length\": 1.27"), std::string::npos);
}

TEST_F(StatsCommand, Plots) {
  const std::string journal = Write("grupmark.tsv", Journal());
  for (const char* name : {"sheet.png", "sheet.SVG"}) {
    const std::string plot = dir_ + "/" + name;
    const Result r = RunCommand({"--plot", plot, journal});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(plot, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, name[6] == 'p' ? std::string("\x89PNG\r\n\x1a\n") : std::string("<?xml ve"));
  }
  const Result r = RunCommand({"--plot", dir_ + "/no/such/dir/sheet.png", journal});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the plot could not be written"), std::string::npos);
}

TEST_F(StatsCommand, CommandLine) {
  const Result help = RunCommand({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: grupmark stats [OPTION]... FILE...\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--frobnicate", "x.tsv"}, "grupmark stats: unknown option --frobnicate"},
      {{"-q"}, "grupmark stats: unknown option -q"},
      {{}, "grupmark stats: no journal file given"},
      {{"--plot", "sheet.jpg", "x.tsv"},
       "grupmark stats: --plot needs a file name ending in .png or .svg: sheet.jpg"},
      {{"--unit", "ft", "x.tsv"}, "grupmark stats: --unit needs mm, cm or in, not ft"},
      {{"x.tsv", "--plot"}, "grupmark stats: option --plot needs a value"},
      {{"--csv=yes", "x.tsv"}, "grupmark stats: option --csv takes no value"},
  };
  for (const auto& c : cases) {
    const Result r = RunCommand(c.args);
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.line + "\n" + help.out) << c.line;
  }
}

// The whole program: "stats" as the first word runs the command and nothing else, so no title
// screen and no graphics start even where a display could be found.
TEST_F(StatsCommand, ProgramRunsTheCommand) {
  const std::string journal = Write("grupmark.tsv", Journal());
  const std::string command = std::string("cd '") + dir_ +
                              "' && DISPLAY=:99 '" GRUPMARK_BINARY
                              "' stats grupmark.tsv --frobnicate >out.txt 2>err.txt </dev/null";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::ifstream err(dir_ + "/err.txt");
  std::string first;
  std::getline(err, first);
  EXPECT_EQ(first, "grupmark stats: unknown option --frobnicate");

  status = std::system((std::string("cd '") + dir_ +
                        "' && DISPLAY=:99 '" GRUPMARK_BINARY
                        "' stats grupmark.tsv >out.txt 2>err.txt </dev/null")
                           .c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream out(dir_ + "/out.txt");
  std::getline(out, first);
  EXPECT_EQ(first.rfind("Group   Shots", 0), 0u) << first;
  EXPECT_EQ(access((dir_ + "/session.inf").c_str(), F_OK), -1);  // the program proper never ran
  EXPECT_EQ(access((dir_ + "/grupmark.msr").c_str(), F_OK), -1);
}

}  // namespace
