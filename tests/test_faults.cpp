// Whole runs of the program under faults: damaged files, a full disk, Ctrl-Break at every kind
// of wait, no mouse, bad input at every prompt, and a long soak.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace {

// Names in the run's directory other than the runner's own dot files and the program's files
// (the journal among them).
std::vector<std::string> StrayFiles(const ProgramRun& run) {
  std::vector<std::string> stray;
  if (DIR* dir = opendir(run.dir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name[0] == '.' || name == "grupmark.msr" || name == "session.inf" ||
          name == "grupmark.tsv")
        continue;
      stray.push_back(name);
    }
    closedir(dir);
  }
  return stray;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The calibration questions answered 1, 4.7, 3.5 after the title key.
const char kAnswers[] = "key 8 type \"1\" enter type \"4.7\" enter type \"3.5\" enter ";
const char kAnswered[] = "1\r\n 4.7000000000E+00\r\n 3.5000000000E+00\r\n";

// A target: range 100, the comment, then hits in a row. The command summary shows only
// before the first target.
std::string Target(const std::string& comment, int hits, bool first = false) {
  std::string keys = "type \"100\" enter type \"" + comment + "\" enter ";
  if (first) keys += "key 32 ";
  for (int i = 0; i < hits; ++i) keys += "key 109 type \"dx\" ";
  return keys;
}
// N with its analysis dismissed.
const char kNext[] = "key 110 key 32 ";
// Escape with the last analysis dismissed.
const char kFinish[] = "esc key 32";

}  // namespace

TEST(Faults, DamagedCalibrationFile) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    bool asks;
    int exitCode;
    const char* after;  // nullptr: a directory stays in the way
  };
  const std::string megabyte(1 << 20, '7');
  const std::vector<Case> cases = {
      {"binary garbage",
       [](const std::string& dir) {
         std::string bytes;
         for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
         WriteWholeFile(dir + "/grupmark.msr", bytes);
       },
       true, 0, kAnswered},
      {"1 MB first line of digits",
       [&](const std::string& dir) {
         WriteWholeFile(dir + "/grupmark.msr", megabyte + "\r\n120\r\n90\r\n");
       },
       true, 0, kAnswered},
      {"1 MB of blanks after the system is skipped by the line read",
       [](const std::string& dir) {
         WriteWholeFile(dir + "/grupmark.msr",
                        "0" + std::string(1 << 20, ' ') + "\r\n160\r\n120\r\n");
       },
       false, 0, "0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n"},
      {"1 MB glued to the height",
       [&](const std::string& dir) {
         WriteWholeFile(dir + "/grupmark.msr", "0\r\n160\r\n120" + megabyte);
       },
       true, 0, kAnswered},
      {"a directory", [](const std::string& dir) { mkdir((dir + "/grupmark.msr").c_str(), 0755); },
       true, 5, nullptr},
  };
  for (const Case& c : cases) {
    const std::string script =
        c.asks ? std::string(kAnswers) + kEndAtRange : std::string("key 32 ") + kEndAtRange;
    ProgramRun run = RunScripted(WithScript(script), c.prepare);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.errors;
    if (c.after != nullptr) {
      EXPECT_EQ(run.File("grupmark.msr"), c.after) << c.name;
      EXPECT_TRUE(EndsWith(run.output, kGoodbye)) << c.name;
    } else {
      EXPECT_TRUE(IsDirectory(run.dir + "/grupmark.msr")) << c.name;
      EXPECT_NE(run.output.find(std::string(kGoodbye) + "Runtime error 005 at "), std::string::npos)
          << c.name << "\n"
          << run.output;
    }
    EXPECT_EQ(StrayFiles(run), std::vector<std::string>{}) << c.name;
  }
}

TEST(Faults, UnreadableCalibrationFileIsAskedAgain) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  // A first answer that beeps shows that the questions were asked.
  ProgramRun run =
      RunScripted(WithScript("key 32 type \"x\" enter " + std::string(kAnswers) + kEndAtRange),
                  [](const std::string& dir) {
                    Calibrated(0, 160, 120)(dir);
                    chmod((dir + "/grupmark.msr").c_str(), 0);
                  });
  // As a truncating rewrite of a file without write permission, the rewrite is refused: the
  // old file stays and the run stops with 5.
  EXPECT_EQ(Beeps(run), 1);
  EXPECT_EQ(run.exitCode, 5) << run.errors;
  chmod((run.dir + "/grupmark.msr").c_str(), 0644);
  EXPECT_EQ(run.File("grupmark.msr"), CalibrationFile(0, 160, 120));
  EXPECT_NE(run.output.find(std::string(kGoodbye) + "Runtime error 005 at "), std::string::npos);
}

TEST(Faults, FullDiskWhileWritingReportsKeepsEveryEarlierReport) {
  // Three groups, each reported by N, then a range of zero.
  const std::string script = "key 32 " + Target("Target 1", 3, true) + kNext +
                             Target("Target 2", 2) + kNext + Target("Target 3", 4) + kNext +
                             kEndAtRange;
  ProgramRun full = RunScripted(WithScript(script), Calibrated(0, 160, 120));
  ASSERT_EQ(full.exitCode, 0) << full.errors;
  const std::string reports = full.File("session.inf");
  ASSERT_EQ(Count(reports, "impacts measured"), 3);
  const std::size_t endOfSecond = reports.find("\r\nTarget 3\r\n");
  ASSERT_NE(endOfSecond, std::string::npos);

  struct Case {
    long limit;
    std::size_t intact;  // bytes of whole earlier reports that must be there
  };
  const std::vector<Case> cases = {{300, 0},
                                   {static_cast<long>(endOfSecond), endOfSecond},
                                   {static_cast<long>(endOfSecond) + 150, endOfSecond}};
  for (const Case& c : cases) {
    ProgramRun run = RunScripted(WithScript(script), Calibrated(0, 160, 120), -1, c.limit);
    EXPECT_EQ(run.exitCode, 101) << c.limit << "\n" << run.errors;
    const std::string written = run.File("session.inf");
    EXPECT_GE(written.size(), c.intact) << c.limit;
    EXPECT_LE(written.size(), static_cast<std::size_t>(c.limit)) << c.limit;
    EXPECT_EQ(reports.compare(0, written.size(), written), 0) << c.limit << "\n" << written;
    EXPECT_EQ(run.File("grupmark.msr"), CalibrationFile(0, 160, 120)) << c.limit;
    EXPECT_NE(run.output.find(std::string(kGoodbye) + "Runtime error 101 at "), std::string::npos)
        << c.limit << "\n"
        << run.output;
  }
}

TEST(Faults, FullDiskWhileRewritingTheCalibrationKeepsTheOldFile) {
  // 40 bytes leave room for the old file but not for the 41 of the canonical form.
  ProgramRun run = RunScripted(
      WithScript("key 32 " + std::string(kEndAtRange)),
      [](const std::string& dir) { WriteWholeFile(dir + "/grupmark.msr", "1\n120\n90\n"); }, -1,
      40);
  EXPECT_EQ(run.exitCode, 101) << run.errors;
  EXPECT_EQ(run.File("grupmark.msr"), "1\n120\n90\n");
  EXPECT_FALSE(run.HasFile("session.inf"));
  EXPECT_EQ(StrayFiles(run), std::vector<std::string>{});
}

TEST(Faults, CtrlBreakAtEveryKindOfWait) {
  struct Case {
    const char* where;
    std::string script;
    bool calibrated;
    int reports;  // finished reports in session.inf; -1: not created
  };
  const std::string first = "key 32 " + Target("First", 3, true) + kNext;
  const std::vector<Case> cases = {
      {"system menu, mid-answer", "key 32 type \"1\" break", false, -1},
      {"box height", "key 32 type \"0\" enter type \"160\" enter type \"12\" break", false, -1},
      {"command summary", "key 32 type \"100\" enter enter break", true, 0},
      {"range of the next target", first + "type \"10\" break", true, 1},
      {"comments of the next target", first + "type \"10\" enter type \"abc\" break", true, 1},
      {"command loop with hits", first + Target("Second", 2) + "break", true, 1},
      {"analysis panel", first + Target("Second", 2) + "key 118 break", true, 1},
      {"analysis before the last report", first + Target("Second", 2) + "esc break", true, 1},
  };
  for (const Case& c : cases) {
    ProgramRun run =
        RunScripted(WithScript(c.script), c.calibrated ? Calibrated(0, 160, 120) : nullptr);
    EXPECT_EQ(run.exitCode, 255) << c.where << "\n" << run.errors;
    EXPECT_TRUE(EndsWith(run.output, kGoodbye)) << c.where << "\n" << run.output;
    if (c.reports < 0) {
      EXPECT_FALSE(run.HasFile("session.inf")) << c.where;
    } else {
      const std::string reports = run.File("session.inf");
      EXPECT_EQ(Count(reports, "impacts measured"), c.reports) << c.where;
      EXPECT_TRUE(reports.empty() || EndsWith(reports, ";   N/A\r\n")) << c.where;
    }
    // A break during the questions leaves no calibration and no half-written temporary file.
    if (!c.calibrated) {
      EXPECT_FALSE(run.HasFile("grupmark.msr")) << c.where;
    }
    EXPECT_EQ(StrayFiles(run), std::vector<std::string>{}) << c.where;
  }
  // On the title screen no exit handler is installed yet: the break shows as ^C on the text
  // screen and the run ends without the goodbye.
  ProgramRun title = RunScripted(WithScript("break"));
  EXPECT_EQ(title.exitCode, 255);
  EXPECT_TRUE(EndsWith(title.output, "Touch any key to proceed...\n^C\n")) << title.output;
  EXPECT_FALSE(title.HasFile("session.inf"));
  EXPECT_FALSE(title.HasFile("grupmark.msr"));
}

TEST(Faults, WithoutAMouseTheKeyboardMarksHits) {
  HeadlessOptions options = WithScript("key 32 " + Target("Keyboard only", 3, true) + kFinish);
  options.mouse = MouseVector::Null;
  ProgramRun run = RunScripted(options, Calibrated(0, 160, 120));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::string reports = run.File("session.inf");
  EXPECT_NE(reports.find("\r\nKeyboard only\r\n"), std::string::npos) << reports;
  EXPECT_NE(reports.find("3 impacts measured in this group"), std::string::npos) << reports;
}

TEST(Faults, BadAnswersToTheCalibrationQuestions) {
  // Every rejected answer beeps once and is asked again; control and extended keys inside a
  // line are dropped by the line editor.
  std::string controls;
  for (int key = 1; key <= 26; ++key)
    if (key != 3 && key != 8 && key != 13) controls += "key " + std::to_string(key) + " ";
  const std::string script =
      "key 8 "
      "type \"abc\" enter type \"-\" enter type \"+\" enter type \"1e5\" enter "
      "type \"2147483648\" enter "  // menu: five rejections
      "key 9 type \"1\" " +
      controls +
      "enter "  // Tab and Ctrl letters around the answer
      "type \"1e999\" enter type \"+\" enter type \"-\" enter type \"1.5e\" enter "  // width: four
      "type \"4\" ext 75 ext 77 type \".7\" ext 83 enter "
      "type \"3\" " +
      controls + "type \".5\" enter " + kEndAtRange;
  ProgramRun run = RunScripted(WithScript(script));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("grupmark.msr"), kAnswered);
  EXPECT_EQ(Beeps(run), 9) << run.events;
}

TEST(Faults, TinyBoxSidesAreAcceptedAsZero) {
  // 1e-999 reads as 0: the box questions take it as typed, and the run still measures and
  // reports a group on that calibration without a crash.
  ProgramRun run =
      RunScripted(WithScript("key 8 type \"0\" enter type \"1e-999\" enter "
                             "type \"-0\" enter " +
                             Target("Zero box", 2, true) + kFinish));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("grupmark.msr"), "0\r\n 0.0000000000E+00\r\n 0.0000000000E+00\r\n");
  EXPECT_EQ(Beeps(run), 0);
  const std::string reports = run.File("session.inf");
  EXPECT_NE(reports.find("2 impacts measured"), std::string::npos) << reports;
  EXPECT_NE(reports.find("Extreme Spread:           0.00;   0.00\r\n"), std::string::npos)
      << reports;
}

TEST(Faults, BadRangesAreAskedAgainAndATinyOneEndsTheRun) {
  ProgramRun run = RunScripted(WithScript("key 8 type \"abc\" enter type \"+\" enter type \"-\" "
                                          "enter type \"1e999\" enter type \"12x\" enter "
                                          "type \"1e-999\" enter key 32"),
                               Calibrated(0, 160, 120));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Beeps(run), 5) << run.events;
  EXPECT_EQ(run.File("session.inf"), "");
  EXPECT_TRUE(EndsWith(run.output, kGoodbye));
}

TEST(Faults, LongAndEditedComments) {
  std::string digits;
  for (int i = 0; i < 130; ++i) digits.push_back(static_cast<char>('0' + i % 10));
  std::string controls;
  for (int key = 1; key <= 26; ++key)
    if (key != 3 && key != 8 && key != 13) controls += "key " + std::to_string(key) + " ";
  struct Case {
    const char* name;
    std::string keys;      // the comment line, without its Enter
    std::string reported;  // the comment line of the report
  };
  std::string backspaces;
  for (int i = 0; i < 50; ++i) backspaces += "key 8 ";
  const std::vector<Case> cases = {
      {"130 characters", "type \"" + digits + "\" ", digits.substr(0, 79)},
      // The editor keeps 126: fifty Backspaces leave 76, not 80.
      {"130 characters less fifty", "type \"" + digits + "\" " + backspaces, digits.substr(0, 76)},
      {"control keys", "type \"ab\" " + controls + "type \"cd\" ", "abcd"},
      {"extended keys", "type \"ab\" ext 72 ext 80 ext 83 ext 59 type \"cd\" ", "abcd"},
      {"Escape clears the line", "type \"xyz\" esc type \"ab\" ", "ab"},
      {"Backspace on an empty line", "key 8 key 8 type \"ab\" ", "ab"},
  };
  for (const Case& c : cases) {
    ProgramRun run = RunScripted(WithScript("key 8 type \"100\" enter " + c.keys +
                                            "enter key 32 key 109 key 100 key 109 " + kFinish),
                                 Calibrated(0, 160, 120));
    EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.errors;
    EXPECT_EQ(run.File("session.inf").substr(0, 4 + c.reported.size()),
              "\r\n" + c.reported + "\r\n")
        << c.name;
  }
}

TEST(Faults, SoakOfAHundredTargetsAndAFullHitList) {
  // The first target takes 2050 marks: the list holds 2048, the last two beep. An analysis
  // follows every 50 marks. Then 99 targets of two hits; Escape reports the last.
  std::string script = "key 32 type \"100\" enter type \"Soak\" enter key 32 ";
  for (int i = 1; i <= 2050; ++i) {
    script += i % 40 == 0 ? "key 109 key 120 " : "key 109 key 100 ";
    if (i % 50 == 0) script += "key 118 key 32 ";
  }
  script += kNext;
  for (int t = 2; t <= 100; ++t) {
    script += Target("T" + std::to_string(t), 2);
    script += t < 100 ? kNext : kFinish;
  }
  ProgramRun run = RunScripted(WithScript(script), Calibrated(0, 160, 120));
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const std::string reports = run.File("session.inf");
  EXPECT_EQ(Count(reports, "impacts measured"), 100);
  EXPECT_EQ(reports.find("2048 impacts measured"), reports.find("impacts measured") - 5);
  EXPECT_EQ(Count(reports, "2 impacts measured"), 99);
  EXPECT_NE(reports.find("\r\nT100\r\n"), std::string::npos);
  EXPECT_EQ(Beeps(run), 2) << run.events;
  EXPECT_TRUE(EndsWith(run.output, kGoodbye));
}
