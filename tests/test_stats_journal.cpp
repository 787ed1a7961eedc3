/*
 * Feeds hit journals to the journal reader and compares both the groups it builds and the exact
 * problem text it reports. Most tests hand text straight to ParseJournal through a small helper;
 * those about opening or reading files go through ReadJournal, and the last one holds the two
 * paths against each other. Problems are flattened to one string, so an empty string stands for a
 * clean read and any extra, missing or reordered problem fails the comparison. Row numbers count
 * the header as row 1, and lengths and distances come out in metres whatever unit the text used.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/journal_columns.h"
#include "stats/journal_reader.h"
#include "tests/journal_text.h"
#include "tests/scratch_directory.h"

namespace {

using namespace stats;

// The fixed name "j.tsv" is what the expected problem lines begin with, so changing it here means
// changing them too. Without options the default units apply.
Journal Parse(const std::string& text, ReadOptions options = {}) {
  Journal journal;
  ParseJournal(text, "j.tsv", options, journal);
  return journal;
}

// Each problem ends in a line feed, so two problems make two lines, in the order in which the
// reader stored them.
std::string Problems(const Journal& journal) {
  std::string s;
  for (const JournalProblem& p : journal.problems) s += DescribeProblem(journal, p) + "\n";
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
  // This text has no unit columns, so the units have to come from the options: inches for the
  // points and yards for the distance.
  const Journal j = Parse(text, {LengthUnit::Inch, DistanceUnit::Yard});
  EXPECT_EQ(Problems(j), "");
  ASSERT_EQ(j.groups.size(), 2u);
  EXPECT_EQ(j.groups[0].id, 1);
  EXPECT_EQ(j.sessions[static_cast<std::size_t>(j.groups[0].session)], "A \"quoted\" name");
  // The header is row 1, so the first hit stands on row 2.
  EXPECT_EQ(j.groups[0].firstRow, 2);
  ASSERT_EQ(j.groups[0].hits.size(), 2u);
  // An inch is 0.0254 m and a yard 0.9144 m, so 1.5 in reads as 0.0381 m and 100 yd as 91.44 m.
  EXPECT_DOUBLE_EQ(j.groups[0].hits[1].x, 1.5 * 0.0254);
  EXPECT_DOUBLE_EQ(j.groups[0].hits[1].y, 0.75 * 0.0254);
  EXPECT_DOUBLE_EQ(j.groups[0].distance, 100 * 0.9144);
  EXPECT_DOUBLE_EQ(j.groups[1].aim.x, 0.1 * 0.0254);
  EXPECT_EQ(j.sessions[static_cast<std::size_t>(j.groups[1].session)], "B");
}

// The journal's own form: units in their columns, a quoted comment holding a tab and a line
// end, and hits of one group on rows that are not together.
TEST(StatsJournal, ReadsTheHitJournal) {
  using common::JournalColumn;
  // Takes the fields as raw text, so a caller has to write the quotes around a comment itself.
  // Session and aim are the same in each row; the units can differ from row to row.
  auto row = [](const char* group, const char* range, const char* x, const char* y,
                const char* status, const char* comments, const char* length,
                const char* distance) {
    return JournalRow({{JournalColumn::Session, "S"},
                       {JournalColumn::Group, group},
                       {JournalColumn::Distance, range},
                       {JournalColumn::AimX, "0"},
                       {JournalColumn::AimY, "0"},
                       {JournalColumn::PointX, x},
                       {JournalColumn::PointY, y},
                       {JournalColumn::Status, status},
                       {JournalColumn::Comments, comments},
                       {JournalColumn::UnitLength, length},
                       {JournalColumn::UnitDistance, distance}});
  };
  // The text opens with the three bytes of the UTF-8 byte order mark. If they were taken as part
  // of the first column's name, that column would not be recognised.
  const std::string text = "\xEF\xBB\xBF" + common::JournalHeaderRow() +
                           row("7", "50", "1", "2", "finished", "\"two\tlines\nhere\"", "mm", "m") +
                           row("8", "25", "3", "4", "unfinished", "\"\"", "in", "yd") +
                           row("7", "50", "-1", "-2", "finished", "\"\"", "cm", "m");
  const Journal j = Parse(text);
  EXPECT_EQ(Problems(j), "");
  ASSERT_EQ(j.groups.size(), 2u);
  EXPECT_EQ(j.groups[0].comments, "two\tlines\nhere");
  ASSERT_EQ(j.groups[0].hits.size(), 2u);
  EXPECT_DOUBLE_EQ(j.groups[0].hits[0].x, 0.001);
  EXPECT_DOUBLE_EQ(j.groups[0].hits[1].x, -0.01);  // that row said cm
  // The group keeps the unit of its first row, although its second hit was given in cm and
  // converted as such.
  EXPECT_EQ(j.groups[0].lengthUnit, LengthUnit::Millimetre);
  // The header is row 1 and the first hit covers rows 2 and 3, because its quoted comment breaks
  // the line. Group 8 therefore starts on row 4.
  EXPECT_EQ(j.groups[1].firstRow, 4);  // the quoted line end counts
  EXPECT_EQ(j.groups[1].status, "unfinished");
  EXPECT_EQ(j.groups[1].lengthUnit, LengthUnit::Inch);
  EXPECT_DOUBLE_EQ(j.groups[1].distance, 25 * 0.9144);
}

// The C library's strtod would take "inf", "nan" and "0x10", would stop quietly at the "m" of
// "1.5mm", and would follow the locale's decimal sign. These cases hold ParseNumber to plain
// decimal text: blanks around the number are fine, but one sign at most, no blank after it, and no
// value too large for a double.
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
    // No case expects -99, so a call that reports success without storing a number fails the value
    // check.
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
  // There is no Session column, so the Group number alone tells the groups apart. The header and
  // the two good rows fill rows 1 to 3, which puts the first row of each case on row 4.
  const std::string header = "Group\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\tUnit.Length\n";
  const std::string good = "1\t100\t0\t0\t1\t1\tmm\n1\t100\t0\t0\t2\t2\tmm\n";
  // The last case needs two rows: row 4 sets the range of group 2 to 200, and row 5 then disagrees
  // with 100, so the problem names row 5 and points back to row 4.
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
    // Even a group whose only row is bad is listed, marked unusable, so the count is 2 and group 1
    // keeps both of its hits.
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
  // In the last case the quote before the 1 is never closed, so it swallows the tab, the 2 and the
  // line end. The row is left with 5 fields instead of 6, and both problems are reported, the open
  // quote first.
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
  // The path does not exist, so the open itself fails and the system's own error text ends the
  // line.
  ReadJournal("/nonexistent/grupmark.tsv", {}, journal);
  EXPECT_EQ(Problems(journal),
            "/nonexistent/grupmark.tsv: cannot be opened: No such file or directory\n");
  // Starts from an empty journal again, so the first problem cannot show up in the second
  // comparison.
  journal = {};
  // A directory can be opened for reading on Linux, but reading from it fails, which reaches the
  // read error rather than the open error.
  ReadJournal("/", {}, journal);
  EXPECT_EQ(Problems(journal), "/: cannot be read: Is a directory\n");
}

}  // namespace

namespace {

using namespace stats;

// The first row of the journals built from JournalHit rows below. It counts as row 1 in their
// problem lines.
const std::string kIdentityHeader = common::JournalHeaderRow();

// A group is its Session and Group together: a numbering that restarted (after a damaged
// journal, say) does not merge two groups. Without a Session column the Group alone decides.
TEST(StatsJournal, GroupsAreKeyedBySessionAndNumber) {
  // The fourth row goes back to session "old" after a row of "new", so it has to find the first
  // group again: 3 hits there and 1 in the other, though all four rows say group 1.
  const Journal j = Parse(kIdentityHeader + JournalHit("old", 1, 100, 0, 0, 1, 1, "a") +
                          JournalHit("old", 1, 100, 0, 0, 3, 1, "a") +
                          JournalHit("new", 1, 100, 0, 0, 9, 9, "b") +
                          JournalHit("old", 1, 100, 0, 0, 2, 2, "a"));
  EXPECT_EQ(Problems(j), "");
  ASSERT_EQ(j.groups.size(), 2u);
  EXPECT_EQ(j.groups[0].hits.size(), 3u);
  EXPECT_EQ(j.groups[1].hits.size(), 1u);
  EXPECT_EQ(j.groups[1].comments, "b");
  EXPECT_NE(j.groups[0].session, j.groups[1].session);

  const Journal bare = Parse(
      "Group\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\n1\t100\t0\t0\t1\t1\n2\t100\t0\t0\t1\t1\n"
      "1\t100\t0\t0\t2\t2\n");
  ASSERT_EQ(bare.groups.size(), 2u);
  EXPECT_EQ(bare.groups[0].hits.size(), 2u);
  // With no Session column there is no name to point at, and the index is -1. Check for it before
  // using the index on the sessions list.
  EXPECT_EQ(bare.groups[0].session, -1);
}

// A damaged stretch (a NUL-filled tail that later runs appended after, lines of garbage) is
// one problem, and every whole row before and after it is read.
TEST(StatsJournal, DamagedStretchesAreSkippedAndSaid) {
  // These two hits are rows 2 and 3, so the damage starts on row 4. The rows after it reuse group
  // number 1 under another session and must form a second group.
  const std::string before =
      JournalHit("old", 1, 100, 0, 0, 1, 1, "a") + JournalHit("old", 1, 100, 0, 0, 2, 2, "a");
  const std::string after =
      JournalHit("new", 1, 100, 0, 0, 5, 5, "b") + JournalHit("new", 1, 100, 0, 0, 6, 6, "b");
  // The second text gives its length, 18, because a string built from a bare literal would end at
  // the first NUL. A stretch of one line is described by its size, here 65536 NULs and a line
  // feed, or 65537 bytes; one of several lines is described by their number.
  const struct {
    std::string damage;
    std::string problem;
  } cases[] = {
      {std::string(65536, '\0') + "\n",
       "j.tsv: row 4: a damaged stretch (65537 bytes, with NUL bytes), skipped\n"},
      {std::string("old\t1\t100\0\0\0\0\n\0\0\0\n", 18),
       "j.tsv: rows 4 to 5: a damaged stretch (2 lines that are not rows, with NUL bytes), "
       "skipped\n"},
      {"<html>\n<body>\nnot a journal\n",
       "j.tsv: rows 4 to 6: a damaged stretch (3 lines that are not rows), skipped\n"},
  };
  for (const auto& c : cases) {
    const Journal j = Parse(kIdentityHeader + before + c.damage + after);
    EXPECT_EQ(Problems(j), c.problem);
    ASSERT_EQ(j.groups.size(), 2u);
    for (const JournalGroup& g : j.groups) {
      EXPECT_TRUE(g.usable);
      EXPECT_EQ(g.hits.size(), 2u);
    }
  }
}

// Columns the reader does not know are left alone; a Calibre column is read in the row's
// length unit when it can be, and never needed.
TEST(StatsJournal, ReadsTheCalibreAndLeavesOtherColumnsAlone) {
  const Journal j = Parse(
      "Group\tDistance\tAim.X\tAim.Y\tPoint.X\tPoint.Y\tUnit.Length\tIdentity\tCalibre\n"
      "1\t100\t0\t0\t1\t1\tin\tx7\t0.308\n"
      "1\t100\t0\t0\t2\t2\tin\tx7\t0.308\n"
      "2\t100\t0\t0\t1\t1\tmm\tx8\t\n"
      "3\t100\t0\t0\t1\t1\tmm\tx9\tbig\n");
  EXPECT_EQ(Problems(j), "j.tsv: row 5, column Calibre: \"big\" is not a calibre above zero\n");
  ASSERT_EQ(j.groups.size(), 3u);
  // The calibre follows the row's unit: 0.308 in is 0.0078232 m. An empty field gives 0 with no
  // problem, and "big" gives 0 with a problem, but neither makes the group unusable.
  EXPECT_DOUBLE_EQ(j.groups[0].calibre, 0.308 * 0.0254);
  EXPECT_EQ(j.groups[1].calibre, 0);
  EXPECT_TRUE(j.groups[2].usable);
  EXPECT_EQ(j.groups[2].calibre, 0);
}

// The file is read in pieces: rows, quoted line ends and doubled quotes that straddle pieces
// read as they do from memory.
TEST(StatsJournal, ReadsAFileInPiecesAsFromMemory) {
  std::string text = kIdentityHeader;
  // Seven rows in a row share a group number, and the changing numbers and the extra line in each
  // eleventh comment vary the row lengths, so piece boundaries fall at many different places
  // within a row.
  for (int i = 0; text.size() < 3'500'000; ++i)
    text += JournalHit(
        "s", i / 7, 100, 0, 0, i % 13 + 0.25, -(i % 5),
        "load \"\"" + std::to_string(i % 3) + "\"\"" + (i % 11 == 0 ? "\nsecond line" : ""));
  ScratchDirectory scratch;
  const std::string path = scratch.path + "/big.tsv";
  // Binary mode keeps the line ends as they are in the text, and closing the file flushes it
  // before the reader opens it.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  Journal pieces, whole;
  ReadJournal(path, {}, pieces);
  ParseJournal(text, path, {}, whole);
  EXPECT_EQ(Problems(pieces), "");
  ASSERT_EQ(pieces.groups.size(), whole.groups.size());
  for (std::size_t i = 0; i < whole.groups.size(); ++i) {
    const JournalGroup &a = pieces.groups[i], &b = whole.groups[i];
    ASSERT_EQ(a.hits.size(), b.hits.size()) << i;
    EXPECT_EQ(a.firstRow, b.firstRow) << i;
    EXPECT_EQ(a.comments, b.comments) << i;
    // Compared for exact equality, without a tolerance: the same digits must give the same double
    // whichever way they were read.
    for (std::size_t k = 0; k < a.hits.size(); ++k) EXPECT_EQ(a.hits[k].x, b.hits[k].x);
  }
}

}  // namespace
