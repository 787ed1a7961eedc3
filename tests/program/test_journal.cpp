// The hit journal grupmark.tsv and the recovery file of the group in work, through whole runs:
// what the rows hold, numbering across runs, the ways a run ends, and journals that cannot be
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/journal_columns.h"
#include "journal/journal_rows.h"
#include "journal/unfinished_group.h"
#include "tests/program_runner.h"

namespace {

// Scales 0.5 mm; the first target at 100 metres, commented as given; the command summary
// dismissed.
std::string Start(const std::string& comment) {
  return "key 32 type \"0\" enter type \"160\" enter type \"120\" enter type \"100\" enter type "
         "\"" +
         comment + "\" enter key 32 ";
}
// The hits of the worked example from the aim point (320, 240): (330, 230), (336, 236),
// (326, 244).
const char kExampleHits[] =
    "type \"dddddddddd\" type \"eeeeeeeeee\" key 77 type \"dddddd\" type \"xxxxxx\" key 77 "
    "type \"ssssssssss\" type \"xxxxxxxx\" key 77 ";
// N with its analysis dismissed, then the next target at the range given, no comments.
std::string Next(const std::string& range) {
  return "key 110 key 32 type \"" + range + "\" enter enter ";
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The journal's rows, each split into its fields (an empty last one too); the header first.
std::vector<std::vector<std::string>> Rows(const std::string& journal) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(journal, '\n')) {
    rows.push_back(Split(line, '\t'));
    if (!line.empty() && line.back() == '\t') rows.back().emplace_back();
  }
  return rows;
}

std::vector<std::string> Header() {
  std::vector<std::string> names;
  for (const common::JournalColumnInfo& column : common::kJournalColumns)
    names.emplace_back(column.name);
  return names;
}

// Group, Distance, Aim.X, Aim.Y, Point.X, Point.Y, Hit, Status of a row.
std::string Figures(const std::vector<std::string>& row) {
  std::string text;
  for (std::size_t i = 1; i <= 8 && i < row.size(); ++i) text += (i > 1 ? " " : "") + row[i];
  return text;
}

}  // namespace

TEST(Journal, RowsOfSeveralGroupsReadAsTheyWereMarked) {
  // Three hits reported by N, one hit ended by N, two hits at 25 metres ended by Escape.
  ProgramRun run = RunScripted(WithScript(Start("Club \\\"A\\\" relay \\xE9") + kExampleHits +
                                          Next("50") + "type \"ddd\" key 77 " + Next("25") +
                                          "key 77 type \"x\" key 77 esc key 32"));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Count(run.File("session.inf"), "impacts measured"), 2);
  const std::string journal = run.File("grupmark.tsv");
  ASSERT_TRUE(EndsWith(journal, "\"ruler\"\t\n")) << journal;
  const auto rows = Rows(journal);
  ASSERT_EQ(rows.size(), 7u) << journal;
  EXPECT_EQ(rows[0], Header());
  const std::vector<std::string> figures = {
      "1 100 0 0 5 5 1 \"finished\"",  "1 100 0 0 8 2 2 \"finished\"",
      "1 100 0 0 3 -2 3 \"finished\"", "2 50 0 0 1.5 0 1 \"finished\"",
      "3 25 0 0 0 0 1 \"finished\"",   "3 25 0 0 0 -0.5 2 \"finished\""};
  const std::regex session("\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\"");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& row = rows[i];
    ASSERT_EQ(row.size(), std::size_t{common::kJournalColumnCount}) << i;
    EXPECT_EQ(Figures(row), figures[i - 1]) << i;
    EXPECT_TRUE(std::regex_match(row[0], session)) << row[0];
    EXPECT_EQ(row[0], rows[1][0]);  // one session
    EXPECT_EQ(row[9], i <= 3 ? "\"Club \"\"A\"\" relay \xC3\xA9\"" : "\"NoComments\"");
    EXPECT_EQ(row[10], "\"mm\"");
    EXPECT_EQ(row[11], "\"m\"");
    EXPECT_TRUE(std::regex_match(row[12], std::regex("\\d{4}-\\d\\d-\\d\\d"))) << row[12];
    EXPECT_TRUE(std::regex_match(row[13], std::regex("\\d\\d:\\d\\d:\\d\\d"))) << row[13];
    EXPECT_EQ(row[14], "\"\"");
    EXPECT_EQ(row[15], "0.5");
    EXPECT_EQ(row[16], "0.5");
    EXPECT_EQ(row[17], "\"ruler\"");
  }
  EXPECT_FALSE(run.HasFile(kUnfinishedGroupName));
}

TEST(Journal, InchesYardsAndAnAimPointOffTheCentre) {
  // 1 inch a pixel step at 25 yards; the aim point 3 right and 2 up of the centre.
  ProgramRun run = RunScripted(WithScript(
      "key 32 type \"1\" enter type \"320\" enter type \"240\" enter type \"25\" enter enter "
      "key 32 type \"ddd\" type \"ee\" key 116 type \"d\" key 77 esc"));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const auto rows = Rows(run.File("grupmark.tsv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Figures(rows[1]), "1 25 3 2 4 2 1 \"finished\"");
  EXPECT_EQ(rows[1][10], "\"in\"");
  EXPECT_EQ(rows[1][11], "\"yd\"");
  EXPECT_EQ(rows[1][15], "1");
}

TEST(Journal, GroupsAreNumberedOnFromTheJournalsEnd) {
  struct Case {
    const char* name;
    std::string earlier;  // the journal before the run
    const char* firstGroup;
    std::string keptPrefix;  // what of the earlier journal stays ahead of the new rows
  };
  // A long journal whose last group is 12345: only its end is read.
  std::string longJournal = JournalHeader();
  const std::string row =
      "\"2026-01-01T00:00:00\"\t7\t100\t0\t0\t1\t1\t1\t\"finished\"\t\"x\"\t"
      "\"mm\"\t\"m\"\t2026-01-01\t00:00:00\t\"\"\t0.5\t0.5\t\"ruler\"\n";
  while (longJournal.size() < (4 << 20)) longJournal += row;
  std::string last = row;
  last.replace(last.find("\t7\t"), 3, "\t12345\t");
  longJournal += last;
  const std::vector<Case> cases = {
      {"no journal", "", "1", ""},
      {"empty journal", "", "1", ""},
      {"header only", JournalHeader(), "1", JournalHeader()},
      {"long journal", longJournal, "12346", longJournal},
      {"a last row cut short", JournalHeader() + row + "\"2026", "8",
       JournalHeader() + row + "\"2026\n"},
      {"garbage after the last row", JournalHeader() + row + "junk\tx\n\n", "8",
       JournalHeader() + row + "junk\tx\n\n"},
      // What a crash of the file system leaves, longer than any row: read past, not over.
      {"a tail of zeros", JournalHeader() + row + std::string(100000, '\0'), "8",
       JournalHeader() + row + std::string(100000, '\0') + "\n"},
      {"pages of garbage lines", JournalHeader() + row + Repeated("garbage\t1\n", 20000), "8",
       JournalHeader() + row + Repeated("garbage\t1\n", 20000)},
  };
  for (const Case& c : cases) {
    ProgramRun run =
        RunScripted(WithScript(Start("x") + "key 77 esc"), [&](const std::string& dir) {
          if (std::string(c.name) != "no journal") WriteWholeFile(dir + "/grupmark.tsv", c.earlier);
        });
    ASSERT_EQ(run.exitCode, 0) << c.name << run.errors;
    const std::string journal = run.File("grupmark.tsv");
    const std::string expectedStart = c.keptPrefix.empty() ? JournalHeader() : c.keptPrefix;
    ASSERT_EQ(journal.compare(0, expectedStart.size(), expectedStart), 0) << c.name;
    const auto added = Split(journal.substr(expectedStart.size()), '\t');
    ASSERT_GT(added.size(), 2u) << c.name;
    EXPECT_EQ(added[1], c.firstGroup) << c.name;
  }
}

TEST(Journal, EveryWayOutKeepsTheGroupInWork) {
  struct Case {
    const char* how;
    std::string end;  // after two hits of the second target
    int exitCode;
    const char* status;  // of the second group's rows
  };
  const std::vector<Case> cases = {
      {"Ctrl-Break", "break", 255, "\"unfinished\""},
      {"SIGTERM", "signal 15", 255, "\"unfinished\""},
      {"SIGHUP", "signal 1", 255, "\"unfinished\""},
      // Escape finishes the group before its analysis is shown.
      {"Ctrl-Break at the final analysis", "esc break", 255, "\"finished\""},
      {"Escape", "esc key 32", 0, "\"finished\""},
  };
  for (const Case& c : cases) {
    ProgramRun run = RunScripted(WithScript(Start("First") + kExampleHits + Next("100") +
                                            "key 77 type \"d\" key 77 " + c.end));
    EXPECT_EQ(run.exitCode, c.exitCode) << c.how << run.errors;
    EXPECT_TRUE(EndsWith(run.output, kGoodbye)) << c.how;
    const auto rows = Rows(run.File("grupmark.tsv"));
    ASSERT_EQ(rows.size(), 6u) << c.how;
    EXPECT_EQ(rows[3][8], "\"finished\"") << c.how;
    EXPECT_EQ(rows[4][1], "2") << c.how;
    EXPECT_EQ(rows[5][8], c.status) << c.how;
    EXPECT_FALSE(run.HasFile(kUnfinishedGroupName)) << c.how;
  }
}

TEST(Journal, AKilledRunsGroupIsRecoveredAtTheNextStart) {
  // Killed after three hits and a new aim point: the recovery file holds them.
  ProgramRun killed =
      RunScripted(WithScript(Start("Killed") + kExampleHits + "type \"ss\" key 116 signal 9"));
  ASSERT_EQ(killed.exitCode, -1);
  EXPECT_FALSE(killed.HasFile("grupmark.tsv"));
  JournalGroupRecord saved;
  ASSERT_TRUE(ReadUnfinishedGroupText(killed.File(kUnfinishedGroupName), saved));
  EXPECT_EQ(saved.hits.size(), 3u);
  EXPECT_EQ(saved.aimX, 324);
  EXPECT_EQ(saved.comments, "Killed");

  // The next start appends them and says so once; the run then goes on as ever.
  ProgramRun next = RunScripted(WithScript("key 32 " + std::string(kEndAtRange)),
                                CopiedFrom(killed, {"grupmark.msr", kUnfinishedGroupName}));
  ASSERT_EQ(next.exitCode, 0) << next.errors;
  EXPECT_EQ(next.output.find("3 hits of an unfinished group of an earlier run added to "
                             "grupmark.tsv.\n"),
            0u)
      << next.output;
  EXPECT_FALSE(next.HasFile(kUnfinishedGroupName));
  const auto rows = Rows(next.File("grupmark.tsv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Figures(rows[1]), "1 100 2 -2 5 5 1 \"unfinished\"");
  EXPECT_EQ(Figures(rows[3]), "1 100 2 -2 3 -2 3 \"unfinished\"");
  EXPECT_EQ(rows[1][9], "\"Killed\"");

  // And a run after that has nothing to recover.
  ProgramRun third = RunScripted(WithScript("key 32 " + std::string(kEndAtRange)),
                                 CopiedFrom(next, {"grupmark.msr", "grupmark.tsv"}));
  EXPECT_EQ(third.output.find("unfinished"), std::string::npos);
  EXPECT_EQ(third.File("grupmark.tsv"), next.File("grupmark.tsv"));
}

TEST(Journal, AGroupEndedByNIsOnTheDiskOnceTheNextRangeIsAsked) {
  // The rows are written, and the recovery file removed, once the range prompt is shown: a
  // kill there finds both done.
  ProgramRun run =
      RunScripted(WithScript(Start("First") + kExampleHits + "key 110 key 32 signal 9"));
  ASSERT_EQ(run.exitCode, -1);
  const auto rows = Rows(run.File("grupmark.tsv"));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3][8], "\"finished\"");
  EXPECT_FALSE(run.HasFile(kUnfinishedGroupName));
}

TEST(Journal, AJournalThatCannotBeWrittenChangesNothingElse) {
  const std::string script = Start("Club match relay 2") + kExampleHits + "esc key 32";
  ProgramRun plain = RunScripted(WithScript(script));
  ASSERT_EQ(plain.exitCode, 0);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
  };
  const std::vector<Case> cases = {
      {"a directory", [](const std::string& dir) { mkdir((dir + "/grupmark.tsv").c_str(), 0755); }},
      {"a pipe", [](const std::string& dir) { mkfifo((dir + "/grupmark.tsv").c_str(), 0644); }},
      {"a read-only file",
       [](const std::string& dir) {
         WriteWholeFile(dir + "/grupmark.tsv", "kept\n");
         chmod((dir + "/grupmark.tsv").c_str(), 0444);
       }},
  };
  for (const Case& c : cases) {
    RunConditions asUser;
    asUser.asNobody = true;
    ProgramRun run = RunScripted(WithScript(script), c.prepare, asUser);
    EXPECT_EQ(run.exitCode, 0) << c.name << run.errors;
    EXPECT_EQ(run.output, plain.output) << c.name;
    EXPECT_EQ(run.File("session.inf"), plain.File("session.inf")) << c.name;
    EXPECT_EQ(run.File("grupmark.msr"), plain.File("grupmark.msr")) << c.name;
    // Said once, and the group kept for a start that can write the journal.
    EXPECT_EQ(Count(run.errors, "grupmark.tsv cannot be written"), 1) << c.name << run.errors;
    EXPECT_TRUE(EndsWith(run.errors,
                         "\n1 group is not in grupmark.tsv yet; grupmark.unfinished "
                         "keeps it for the next start.\n"))
        << c.name << run.errors;
    std::vector<WaitingGroup> kept;
    ASSERT_TRUE(ReadRecoveryText(run.File(kUnfinishedGroupName), kept)) << c.name;
    ASSERT_EQ(kept.size(), 1u) << c.name;
    EXPECT_EQ(kept[0].status, "finished") << c.name;
    EXPECT_EQ(kept[0].group.hits.size(), 3u) << c.name;
  }
}

// On the prompt row once the next target's command loop starts, and again at every mark that
// finds the journal still refused.
TEST(Journal, AFailureToWriteIsShownInTheWindow) {
  ProgramRun run = RunScripted(
      WithScript(Start("x") + "key 77 key 110 key 32 type \"100\" enter enter snap next.png " +
                 Moves(40, 0) + "key 77 snap mark.png esc key 32"),
      [](const std::string& dir) { mkdir((dir + "/grupmark.tsv").c_str(), 0755); });
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const char* snap : {"/next.png", "/mark.png"})
    EXPECT_EQ(ScreenRow(run.dir + snap, 24),
              "grupmark.tsv not written (Is a directory); tried again later")
        << snap;
}

// A kill between an append and the recovery file's update leaves the group in both; one in the
// middle of the append, part of it. The next start makes it whole, once.
TEST(Journal, AGroupGoesInOnceWhateverTheJournalHoldsOfItAlready) {
  ProgramRun killed = RunScripted(WithScript(Start("Once") + kExampleHits + "signal 9"));
  ASSERT_EQ(killed.exitCode, -1);
  std::vector<WaitingGroup> kept;
  ASSERT_TRUE(ReadRecoveryText(killed.File(kUnfinishedGroupName), kept));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].group.number, 1);
  const std::string journal =
      JournalHeader() + FormatJournalRows(kept[0].group, 1, "finished", std::time(nullptr));
  const std::size_t firstRow = JournalHeader().size();
  struct Case {
    const char* name;
    std::string journal;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"its rows whole", journal, "\"finished\""},
      {"its append cut in its last row", journal.substr(0, journal.size() - 20), "\"unfinished\""},
      {"its append cut in its first row", journal.substr(0, firstRow + 30), "\"unfinished\""},
  };
  for (const Case& c : cases) {
    ProgramRun next =
        RunScripted(WithScript("key 32 " + std::string(kEndAtRange)), [&](const std::string& dir) {
          CopiedFrom(killed, {"grupmark.msr", kUnfinishedGroupName})(dir);
          WriteWholeFile(dir + "/grupmark.tsv", c.journal);
        });
    ASSERT_EQ(next.exitCode, 0) << c.name << next.errors;
    const auto rows = Rows(next.File("grupmark.tsv"));
    ASSERT_EQ(rows.size(), 4u) << c.name << next.File("grupmark.tsv");
    for (std::size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(rows[i][1], "1") << c.name;
      EXPECT_EQ(rows[i][7], std::to_string(i)) << c.name;
      EXPECT_EQ(rows[i][8], c.status) << c.name;
    }
    EXPECT_FALSE(next.HasFile(kUnfinishedGroupName)) << c.name;
  }
}

// What the recovery file holds goes into the journal in its order, with its numbers and
// statuses; an earlier version's file, one group without them, as unfinished.
TEST(Journal, WaitingGroupsGoInInOrderWithTheirStatus) {
  JournalGroupRecord group;
  group.session = "2026-12-22T18:30:05";
  group.distance = 100;
  group.scaleX = group.scaleY = 0.5;
  group.centerX = 320, group.centerY = 240;
  group.aimX = 320, group.aimY = 240;
  group.hits = {{330, 230}, {336, 236}};
  WaitingGroup finished{group, "finished"}, unfinished{group, "unfinished"};
  finished.group.number = 8, finished.group.comments = "eight";
  unfinished.group.number = 9, unfinished.group.comments = "nine";
  unfinished.group.hits.pop_back();
  std::string old = UnfinishedGroupText(group);
  old.erase(old.find("number\t"), old.find("hit\t") - old.find("number\t"));
  struct Case {
    const char* name;
    std::string recovery;
    const char* figures;  // Group, Hit and Status of the rows
    const char* output;
  };
  const std::vector<Case> cases = {
      {"two groups", RecoveryText({finished, unfinished}),
       "8 1 finished 8 2 finished 9 1 unfinished",
       "2 hits of a finished group of an earlier run added to grupmark.tsv.\n"
       "1 hit of an unfinished group of an earlier run added to grupmark.tsv.\n"},
      {"an earlier version's file", old, "1 1 unfinished 1 2 unfinished",
       "2 hits of an unfinished group of an earlier run added to grupmark.tsv.\n"},
  };
  for (const Case& c : cases) {
    ProgramRun run =
        RunScripted(WithScript("key 32 " + std::string(kEndAtRange)), [&](const std::string& dir) {
          Calibrated(0, 160, 120)(dir);
          WriteWholeFile(dir + "/" + kUnfinishedGroupName, c.recovery);
        });
    ASSERT_EQ(run.exitCode, 0) << c.name << run.errors;
    EXPECT_EQ(run.output.substr(0, std::string(c.output).size()), c.output) << c.name;
    std::string figures;
    const auto rows = Rows(run.File("grupmark.tsv"));
    for (std::size_t i = 1; i < rows.size(); ++i)
      figures += (i > 1 ? " " : "") + rows[i][1] + " " + rows[i][7] + " " +
                 rows[i][8].substr(1, rows[i][8].size() - 2);
    EXPECT_EQ(figures, c.figures) << c.name;
    EXPECT_FALSE(run.HasFile(kUnfinishedGroupName)) << c.name;
  }
}

TEST(Journal, ARecoveryFileThatIsNotOneIsLeftAlone) {
  const std::string damaged = "Grupmark unfinished group\nsession\tx\n";
  ProgramRun run = RunScripted(
      WithScript(Start("x") + "key 77 key 77 esc key 32"),
      [&](const std::string& dir) { WriteWholeFile(dir + "/" + kUnfinishedGroupName, damaged); });
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File(kUnfinishedGroupName), damaged);
  EXPECT_NE(run.errors.find("grupmark.unfinished is not a whole recovery file"), std::string::npos)
      << run.errors;
  EXPECT_EQ(Rows(run.File("grupmark.tsv")).size(), 3u);
}

// A spreadsheet takes a field that begins with =, +, - or @ for a formula: an apostrophe before
// it makes it text there, and read.delim reads it as a text still.
TEST(Journal, TextFieldsThatBeginAsFormulasAreWrittenAsText) {
  JournalGroupRecord group;
  group.hits = {{0, 0}};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "\"'+1\""},
      {"-2 clicks left", "\"'-2 clicks left\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"relay = 2", "\"relay = 2\""},
  };
  for (const auto& [comments, field] : cases) {
    group.comments = comments;
    group.picture = comments;
    const std::string row = FormatJournalRows(group, 1, "finished", 0);
    EXPECT_EQ(Split(row, '\t')[9], field) << comments;
    EXPECT_EQ(Split(row, '\t')[14], field) << comments;
  }
}

TEST(Journal, RecoveryFileReadsBackWhatWasSaved) {
  JournalGroupRecord group;
  group.session = "2026-12-22T18:30:05";
  group.distance = 0.1;
  group.comments = "a \"b\" \xE9";
  group.metric = false;
  group.centerX = 360;
  group.centerY = 174;
  group.aimX = -5;
  group.aimY = 32767;
  group.scaleX = 1.0 / 3;
  group.scaleY = -2.5e-300;
  group.picture = "target 1.png";
  group.scaleSource = "ruler";
  group.hits = {{0, 0}, {-32768, 719}};
  JournalGroupRecord back;
  ASSERT_TRUE(ReadUnfinishedGroupText(UnfinishedGroupText(group), back));
  EXPECT_EQ(FormatJournalRows(back, 1, "unfinished", 0),
            FormatJournalRows(group, 1, "unfinished", 0));
  EXPECT_EQ(back.scaleX, group.scaleX);
  EXPECT_EQ(back.scaleY, group.scaleY);
  EXPECT_EQ(back.aimY, 32767);
  // Every cut of the file is refused.
  const std::string text = UnfinishedGroupText(group);
  for (std::size_t length = 0; length < text.size(); ++length)
    EXPECT_FALSE(ReadUnfinishedGroupText(text.substr(0, length), back)) << length;
}

TEST(Journal, ReadsBackInR) {
  if (std::system("Rscript --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Rscript is not installed (scripts/setup.sh installs r-base-core)";
  // Two groups reported, a group of one hit, then a run killed in its second group.
  ProgramRun first =
      RunScripted(WithScript(Start("Club \\\"A\\\" \\xE9t\\xE9") + kExampleHits + Next("50") +
                             "key 77 " + Next("25") + "key 77 type \"x\" key 77 esc key 32"));
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  ProgramRun killed = RunScripted(
      WithScript("key 32 type \"100\" enter type \"Killed\" enter key 32 key 77 type \"dd\" "
                 "key 77 type \"x\" key 77 signal 9"),
      CopiedFrom(first, {"grupmark.msr", "grupmark.tsv"}));
  ASSERT_EQ(killed.exitCode, -1);
  ProgramRun last =
      RunScripted(WithScript("key 32 " + std::string(kEndAtRange)),
                  CopiedFrom(killed, {"grupmark.msr", "grupmark.tsv", kUnfinishedGroupName}));
  ASSERT_EQ(last.exitCode, 0) << last.errors;

  const std::string script = last.dir + "/read.R";
  WriteWholeFile(script, R"(
j <- read.delim(commandArgs(TRUE)[1], fileEncoding = "UTF-8", stringsAsFactors = FALSE)
stopifnot(identical(names(j), c("Session", "Group", "Distance", "Aim.X", "Aim.Y", "Point.X",
  "Point.Y", "Hit", "Status", "Comments", "Unit.Length", "Unit.Distance", "Date", "Time",
  "Picture", "Scale.X", "Scale.Y", "Scale.Source", "Calibre")))
stopifnot(is.integer(j$Group), is.integer(j$Hit), is.numeric(j$Distance), is.numeric(j$Aim.X),
  is.numeric(j$Aim.Y), is.numeric(j$Point.X), is.numeric(j$Point.Y), is.numeric(j$Scale.X),
  is.numeric(j$Scale.Y), !anyNA(as.Date(j$Date)))
cat(nrow(j), "\n")
cat(j$Group, "\n")
cat(j$Status, "\n")
cat(j$Point.X, "\n")
cat(j$Point.Y, "\n")
cat(j$Distance, "\n")
cat(nchar(j$Comments[1]), j$Comments[1] == "Club \"A\" \u00e9t\u00e9", j$Comments[9], "\n")
cat(unique(j$Unit.Length), unique(j$Unit.Distance), unique(j$Scale.Source), "\n")
cat(!anyNA(as.POSIXct(j$Session, format = "%Y-%m-%dT%H:%M:%S")), "\n")
)");
  const std::string command = "Rscript --vanilla " + script + " " + last.dir + "/grupmark.tsv 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ASSERT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output,
            "9 \n"
            "1 1 1 2 3 3 4 4 4 \n"
            "finished finished finished finished finished finished unfinished unfinished "
            "unfinished \n"
            "5 8 3 0 0 0 0 1 1 \n"
            "5 2 -2 0 0 -0.5 0 0 -0.5 \n"
            "100 100 100 50 25 25 100 100 100 \n"
            "12 TRUE Killed \n"
            "mm m ruler \n"
            "TRUE \n");
}

TEST(Journal, AJournalBegunBeforeTheCalibreColumnGetsRowsAsLongAsItsHeader) {
  // Rows longer than the header would read as damaged; a journal of the current header gets
  // them whole.
  const int before = common::JournalColumnIndex(common::JournalColumn::Calibre);
  for (const int columns : {before, common::kJournalColumnCount}) {
    ProgramRun run =
        RunScripted(WithScript(Start("x") + "key 77 esc"), [&](const std::string& dir) {
          WriteWholeFile(dir + "/grupmark.tsv", common::JournalHeaderRow(columns));
        });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto rows = Rows(run.File("grupmark.tsv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].size(), static_cast<std::size_t>(columns));
  }
}
