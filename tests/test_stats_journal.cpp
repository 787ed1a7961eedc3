#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stats/journal_reader.h"

namespace {

Journal Parse(const std::string& text, ReadOptions options = {}) {
  Journal journal;
  ParseJournal(text, "j.tsv", options, journal);
  return journal;
}

std::string Problems(const Journal& journal) {
  std::string s;
  for (const JournalProblem& p : journal.problems) s += DescribeProblem(p) + "\n";
  return s;
}

// As R's write.table(sep = "\t") writes it: a row-name column the header lacks, every text
// quoted, columns in R's own order and letter case, CR LF line ends.
TEST(StatsJournal, ReadsRWriteTableWithRowNames) {
  const std::string text =
      "\"group\"\t\"distance\"\t\"point.x\"\t\"point.y\"\t\"aim.x\"\t\"aim.y\"\t\"Session\"\r\n"
      "\"1\"\t1\t100\t0.5\t-0.25\t0\t0\t\"A \"\"quoted\"\" name\"\r\n"
      "\"2\"\t1\t100\t1.5\t0.75\t0\t0\t\"A \"\"quoted\"\" name\"\r\n"
      "\"3\"\t2\t100\t-1\t2\t0.1\t0.2\t\"B\"\r\n";
  const Journal j = Parse(text, {LengthUnit::kIn, DistanceUnit::kYd});
  EXPECT_EQ(Problems(j), "");
  ASSERT_EQ(j.groups.size(), 2u);
  EXPECT_EQ(j.groups[0].id, 1);
  EXPECT_EQ(j.groups[0].session, "A \"quoted\" name");
  EXPECT_EQ(j.groups[0].firstRow, 2);
  ASSERT_EQ(j.groups[0].hits.size(), 2u);
  EXPECT_DOUBLE_EQ(j.groups[0].hits[1].x, 1.5 * 0.0254);
  EXPECT_DOUBLE_EQ(j.groups[0].hits[1].y, 0.75 * 0.0254);
  EXPECT_DOUBLE_EQ(j.groups[0].distance, 100 * 0.9144);
  EXPECT_DOUBLE_EQ(j.groups[1].aim.x, 0.1 * 0.0254);
  EXPECT_EQ(j.groups[1].session, "B");
}

// The journal's own form: units in their columns, a quoted comment holding a tab and a line
// end, and hits of one group on rows that are not together.
TEST(StatsJournal, ReadsTheHitJournal) {
  const std::string text =
      "\xEF\xBB\xBFSession\tGroup\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\tHit\tStatus\t"
      "Comments\tUnit.Length\tUnit.Distance\n"
      "S\t7\t50\t0\t0\t1\t2\t1\tfinished\t\"two\tlines\nhere\"\tmm\tm\n"
      "S\t8\t25\t0\t0\t3\t4\t1\tunfinished\t\"\"\tin\tyd\n"
      "S\t7\t50\t0\t0\t-1\t-2\t2\tfinished\t\"\"\tcm\tm\n";
  const Journal j = Parse(text);
  EXPECT_EQ(Problems(j), "");
  ASSERT_EQ(j.groups.size(), 2u);
  EXPECT_EQ(j.groups[0].comments, "two\tlines\nhere");
  ASSERT_EQ(j.groups[0].hits.size(), 2u);
  EXPECT_DOUBLE_EQ(j.groups[0].hits[0].x, 0.001);
  EXPECT_DOUBLE_EQ(j.groups[0].hits[1].x, -0.01);  // that row said cm
  EXPECT_EQ(j.groups[0].lengthUnit, LengthUnit::kMm);
  EXPECT_EQ(j.groups[1].firstRow, 4);  // the quoted line end counts
  EXPECT_EQ(j.groups[1].status, "unfinished");
  EXPECT_EQ(j.groups[1].lengthUnit, LengthUnit::kIn);
  EXPECT_DOUBLE_EQ(j.groups[1].distance, 25 * 0.9144);
}

TEST(StatsJournal, NumbersInTheCLocaleOnly) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"2.5", true, 2.5}, {" 2.5 ", true, 2.5}, {"+3", true, 3},  {"-1e-3", true, -0.001},
               {".5", true, 0.5},  {"1,5", false, 0},    {"NA", false, 0}, {"inf", false, 0},
               {"nan", false, 0},  {"1e999", false, 0},  {"", false, 0},   {"+-1", false, 0},
               {"0x10", false, 0}, {"1.5mm", false, 0},  {"+", false, 0},  {"- 1", false, 0}};
  for (const auto& c : cases) {
    double v = -99;
    EXPECT_EQ(ParseNumber(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

// Each bad row names file, row and column, makes its group unusable and leaves the other
// groups whole.
TEST(StatsJournal, BadRowsMakeTheirGroupUnusable) {
  const std::string header = "Group\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\tUnit.Length\n";
  const std::string good = "1\t100\t0\t0\t1\t1\tmm\n1\t100\t0\t0\t2\t2\tmm\n";
  const struct {
    std::string row;
    std::string problem;
  } cases[] = {
      {"2\t100\t0\t0\tabc\t1\tmm\n", "j.tsv: row 4, column Point.X: \"abc\" is not a number\n"},
      {"2\t100\t0\t0\t1\tNA\tmm\n", "j.tsv: row 4, column Point.Y: \"NA\" is not a number\n"},
      {"2\t0\t0\t0\t1\t1\tmm\n",
       "j.tsv: row 4, column Distance: \"0\" is not a range above zero\n"},
      {"2\t100\t0\t0\t1\t1\tft\n",
       "j.tsv: row 4, column Unit.Length: \"ft\" is not one of mm, cm, in\n"},
      {"2\t100\t0\t0\t1\n", "j.tsv: row 4: has 5 fields where the header has 7\n"},
      {"2\t200\t0\t0\t1\t1\tmm\n2\t100\t0\t0\t1\t1\tmm\n",
       "j.tsv: row 5, column Distance: \"100\" differs from the range of the group's row 4\n"},
  };
  for (const auto& c : cases) {
    const Journal j = Parse(header + good + c.row);
    EXPECT_EQ(Problems(j), c.problem) << c.row;
    ASSERT_EQ(j.groups.size(), 2u) << c.row;
    EXPECT_TRUE(j.groups[0].usable);
    EXPECT_EQ(j.groups[0].hits.size(), 2u);
    EXPECT_FALSE(j.groups[1].usable) << c.row;
  }
  // A row whose Group is no whole number belongs to no group.
  const Journal j = Parse(header + good + "x1\t100\t0\t0\t1\t1\tmm\n");
  EXPECT_EQ(Problems(j), "j.tsv: row 4, column Group: \"x1\" is not a whole number\n");
  EXPECT_EQ(j.groups.size(), 1u);
}

TEST(StatsJournal, FilesOfAnotherShape) {
  const struct {
    std::string text;
    std::string problem;
  } cases[] = {
      {"", "j.tsv: is empty: no header row\n"},
      {"a,b,c\n1,2,3\n",
       "j.tsv: is not a hit journal: the header has no column Group, Distance, Aim.X, Aim.Y, "
       "Point.X, Point.Y\n"},
      {"Group\tDistance\tAim.X\tAim.Y\tPoint.X\n1\t2\t3\t4\t5\n",
       "j.tsv: is not a hit journal: the header has no column Point.Y\n"},
      {"Group\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\n1\t100\t0\t0\t\"1\t2\n",
       "j.tsv: row 2: a quoted field is not closed before the end of the file\n"
       "j.tsv: row 2: has 5 fields where the header has 6\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Problems(Parse(c.text)), c.problem) << c.text;

  Journal journal;
  ReadJournal("/nonexistent/grupmark.tsv", {}, journal);
  EXPECT_EQ(Problems(journal),
            "/nonexistent/grupmark.tsv: cannot be opened: No such file or directory\n");
  journal = {};
  ReadJournal("/", {}, journal);
  EXPECT_EQ(Problems(journal), "/: cannot be read: Is a directory\n");
}

}  // namespace
