// Whole runs of the program under faults: damaged files, a full disk, Ctrl-Break at every kind
// of wait, no mouse, bad input at every prompt, a long soak, and hazards from outside: pipes and
// links in the way, closed descriptors, a second instance, read-only directories.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "common/file_replacement.h"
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

namespace {

// The worked example's calibration and a target of three hits ended by Escape.
const char kThreeHitsAndEscape[] =
    "key 32 type \"100\" enter type \"Three\" enter key 32 key 109 type \"dx\" key 109 type \"dx\" "
    "key 109 esc key 32";

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TEST(Faults, PipesSocketsAndDevicesNeverMakeTheProgramWait) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    std::string script;
    int exitCode;
  };
  int reader = -1;  // holds a pipe open for reading, so that opening it for writing succeeds
  const auto fifo = [](const char* name) {
    return [=](const std::string& dir) { mkfifo((dir + "/" + name).c_str(), 0644); };
  };
  const auto socketAt = [](const char* name) {
    return [=](const std::string& dir) {
      const int s = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", dir.c_str(), name);
      bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
      close(s);
    };
  };
  const auto nullDevice = [](const char* name) {
    return [=](const std::string& dir) { symlink("/dev/null", (dir + "/" + name).c_str()); };
  };
  const std::vector<Case> cases = {
      {"grupmark.msr a pipe", fifo("grupmark.msr"), std::string(kAnswers) + kEndAtRange, 5},
      {"grupmark.msr a socket", socketAt("grupmark.msr"), std::string(kAnswers) + kEndAtRange, 5},
      {"session.inf a pipe", fifo("session.inf"), kThreeHitsAndEscape, 5},
      {"session.inf a pipe with a reader",
       [&](const std::string& dir) {
         mkfifo((dir + "/session.inf").c_str(), 0644);
         reader = open((dir + "/session.inf").c_str(), O_RDONLY | O_NONBLOCK);
       },
       kThreeHitsAndEscape, 5},
      {"session.inf a socket", socketAt("session.inf"), kThreeHitsAndEscape, 5},
      {"grupmark.msr /dev/null", nullDevice("grupmark.msr"), std::string(kAnswers) + kEndAtRange,
       0},
      {"session.inf /dev/null", nullDevice("session.inf"), kThreeHitsAndEscape, 0},
  };
  for (const Case& c : cases) {
    ProgramRun run = RunScripted(WithScript(c.script), [&](const std::string& dir) {
      if (std::string(c.name).rfind("session", 0) == 0) Calibrated(1, 4.7, 3.5)(dir);
      c.prepare(dir);
    });
    if (reader >= 0) close(reader);
    reader = -1;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.errors;
    if (c.exitCode == 5) {
      EXPECT_NE(run.output.find(std::string(kGoodbye) + "Runtime error 005 at "), std::string::npos)
          << c.name << "\n"
          << run.output;
    }
  }
}

TEST(Faults, ClosedStandardDescriptorsTakeNoFile) {
  // With 0 to 2 closed, the first files opened would take them, and console text or a
  // journal's complaint would go into the reports.
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1, 2}};
  ProgramRun plain = RunScripted(WithScript(kThreeHitsAndEscape), Calibrated(1, 4.7, 3.5));
  ASSERT_EQ(plain.exitCode, 0) << plain.errors;
  for (const auto& closed : cases) {
    RunConditions conditions;
    conditions.inChild = [=] {
      for (int fd : closed) close(fd);
    };
    ProgramRun run = RunScripted(
        WithScript(kThreeHitsAndEscape),
        [](const std::string& dir) {
          Calibrated(1, 4.7, 3.5)(dir);
          // The journal's complaint is written while session.inf is open.
          mkdir((dir + "/grupmark.tsv").c_str(), 0755);
        },
        conditions);
    const std::string which = testing::PrintToString(closed);
    EXPECT_EQ(run.exitCode, 0) << which;
    EXPECT_EQ(run.File("session.inf"), plain.File("session.inf")) << which;
    EXPECT_EQ(run.File("grupmark.msr"), plain.File("grupmark.msr")) << which;
    // The journal is in the way, so the group stays in the recovery file for a later start.
    EXPECT_EQ(StrayFiles(run), std::vector<std::string>{"grupmark.unfinished"}) << which;
  }
}

TEST(Faults, ASecondInstanceInTheDirectoryIsRefusedBeforeItTouchesAFile) {
  pid_t first = -1;
  int keys[2] = {-1, -1};
  std::vector<std::string> before;
  ProgramRun second = RunScripted(WithScript(kThreeHitsAndEscape), [&](const std::string& dir) {
    Calibrated(1, 4.7, 3.5)(dir);
    WriteWholeFile(dir + "/session.inf", "an earlier run\r\n");
    // The first instance, on the terminal device, waits at the title screen.
    if (pipe(keys) != 0) return;
    first = fork();
    if (first == 0) {
      if (chdir(dir.c_str()) != 0) std::_Exit(120);
      const int out = open("first.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(keys[0], 0);
      dup2(out, 1);
      close(keys[1]);
      char* const argv[] = {const_cast<char*>(GRUPMARK_BINARY), nullptr};
      char* const env[] = {const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
      execve(GRUPMARK_BINARY, argv, env);
      std::_Exit(121);
    }
    close(keys[0]);
    for (int i = 0;
         i < 200 && ReadWholeFile(dir + "/first.out").find("Touch any key") == std::string::npos;
         ++i)
      usleep(50000);
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* entry = readdir(d)) before.push_back(entry->d_name);
      closedir(d);
    }
  });
  ASSERT_GT(first, 0);
  kill(first, SIGTERM);
  int status = 0;
  waitpid(first, &status, 0);
  close(keys[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;

  EXPECT_EQ(second.exitCode, 5);
  EXPECT_EQ(second.errors, "Grupmark is already running in this directory.\n");
  EXPECT_EQ(second.output, "");
  std::vector<std::string> after;
  if (DIR* d = opendir(second.dir.c_str())) {
    while (dirent* entry = readdir(d)) after.push_back(entry->d_name);
    closedir(d);
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(second.File("session.inf"), "an earlier run\r\n");
  EXPECT_EQ(second.File("grupmark.msr"), CalibrationFile(1, 4.7, 3.5));
}

// A lock that cannot be taken, here on a directory its user may not read, is no lock: the
// program does not run, rather than run beside another.
TEST(Faults, ADirectoryThatCannotBeLockedIsNotRunIn) {
  RunConditions asUser;
  asUser.asNobody = true;
  ProgramRun run = RunScripted(
      WithScript(kThreeHitsAndEscape),
      [](const std::string& dir) {
        Calibrated(1, 4.7, 3.5)(dir);
        chmod(dir.c_str(), 0300);
      },
      asUser);
  chmod(run.dir.c_str(), 0755);
  if (geteuid() != 0 && access(run.dir.c_str(), R_OK) == 0) GTEST_SKIP() << "the directory reads";
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.errors, "Grupmark cannot lock this directory (Permission denied).\n");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.File("grupmark.msr"), CalibrationFile(1, 4.7, 3.5));
  EXPECT_FALSE(run.HasFile("session.inf"));
}

TEST(Faults, AnEarlierSessionIsKeptUnderTheNextFreeNumber) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    const char* keptAs;  // nullptr: nothing set aside
    int exitCode;
    bool asNobody;
  };
  const std::vector<Case> cases = {
      {"reports of an earlier run",
       [](const std::string& dir) { WriteWholeFile(dir + "/session.inf", "earlier\r\n"); },
       "session-0001.inf", 0, false},
      {"numbers 1 and 2 taken",
       [](const std::string& dir) {
         WriteWholeFile(dir + "/session.inf", "earlier\r\n");
         WriteWholeFile(dir + "/session-0001.inf", "one");
         WriteWholeFile(dir + "/session-0002.inf", "two");
       },
       "session-0003.inf", 0, false},
      {"empty", [](const std::string& dir) { WriteWholeFile(dir + "/session.inf", ""); }, nullptr,
       0, false},
      {"a link to reports elsewhere",
       [](const std::string& dir) {
         mkdir((dir + "/elsewhere").c_str(), 0755);
         WriteWholeFile(dir + "/elsewhere/reports.inf", "earlier\r\n");
         symlink("elsewhere/reports.inf", (dir + "/session.inf").c_str());
       },
       "session-0001.inf", 0, false},
      {"a read-only directory",
       [](const std::string& dir) {
         WriteWholeFile(dir + "/session.inf", "earlier\r\n");
         chmod(dir.c_str(), 0555);
       },
       nullptr, 5, true},
      // A file that cannot be created anew ends the run with 5, as ever: it is not moved aside.
      {"a read-only file",
       [](const std::string& dir) {
         WriteWholeFile(dir + "/session.inf", "earlier\r\n");
         chmod((dir + "/session.inf").c_str(), 0444);
       },
       nullptr, 5, true},
  };
  for (const Case& c : cases) {
    RunConditions conditions;
    conditions.asNobody = c.asNobody;
    ProgramRun run = RunScripted(
        WithScript(kThreeHitsAndEscape),
        [&](const std::string& dir) {
          Calibrated(1, 4.7, 3.5)(dir);
          c.prepare(dir);
        },
        conditions);
    chmod(run.dir.c_str(), 0755);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.errors;
    if (c.exitCode == 0) {
      EXPECT_EQ(Count(run.File("session.inf"), "3 impacts measured"), 1) << c.name;
      EXPECT_FALSE(IsLink(run.dir + "/session.inf")) << c.name;
    } else {
      EXPECT_EQ(run.File("session.inf"), "earlier\r\n") << c.name;
    }
    if (c.keptAs != nullptr) {
      EXPECT_EQ(run.File(c.keptAs), "earlier\r\n") << c.name;
    }
    EXPECT_FALSE(c.keptAs == nullptr && run.HasFile("session-0001.inf")) << c.name;
  }
  // The linked reports stay where they were, reached through the link set aside.
  ProgramRun linked = RunScripted(WithScript(kThreeHitsAndEscape), [](const std::string& dir) {
    Calibrated(1, 4.7, 3.5)(dir);
    mkdir((dir + "/elsewhere").c_str(), 0755);
    WriteWholeFile(dir + "/elsewhere/reports.inf", "earlier\r\n");
    symlink("elsewhere/reports.inf", (dir + "/session.inf").c_str());
  });
  EXPECT_EQ(linked.File("elsewhere/reports.inf"), "earlier\r\n");
  EXPECT_TRUE(IsLink(linked.dir + "/session-0001.inf"));
}

// Only the program's own temporaries, known by the check in their names, go; files of the user
// that look like them, or like those of earlier versions, stay.
TEST(Faults, WhatAKilledRunLeftIsRemovedAtTheNextStart) {
  std::vector<std::string> leftovers,
      kept = {"grupmark.msr.backup",      "grupmark.msr.laptop",        "grupmark.msr.Ab12Cd",
              "grupmark-0001.png.edited", "grupmark.unfinished.XyZ123", "notes.txt"};
  for (const char* target : {"grupmark.msr", "grupmark.unfinished", "grupmark-0003.png",
                             "target.jpg.grupmark", "session.inf"})
    leftovers.push_back(common::TemporaryNameFor(target));
  std::string wrongCheck = leftovers[0];
  wrongCheck.back() = wrongCheck.back() == 'a' ? 'b' : 'a';
  kept.push_back(wrongCheck);
  kept.push_back(".grupmark-grupmark.msr.backup");
  const std::string othersOwn = common::TemporaryNameFor("grupmark.msr");
  ProgramRun run =
      RunScripted(WithScript("key 32 " + std::string(kEndAtRange)), [&](const std::string& dir) {
        Calibrated(1, 4.7, 3.5)(dir);
        for (const auto& name : leftovers) WriteWholeFile(dir + "/" + name, "x");
        for (const auto& name : kept) WriteWholeFile(dir + "/" + name, "x");
        // Of another user, in a directory shared with them: not the program's to remove.
        if (geteuid() == 0) {
          WriteWholeFile(dir + "/" + othersOwn, "x");
          lchown((dir + "/" + othersOwn).c_str(), 65534, 65534);
        }
      });
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  for (const auto& name : leftovers) EXPECT_FALSE(run.HasFile(name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(run.HasFile(name)) << name;
  if (geteuid() == 0) {
    EXPECT_TRUE(run.HasFile(othersOwn));
  }
}

// A link that another user planted in the directory, to a file of the user's: never written
// through. The files the program has always had end the run with run-time error 5; the
// journal, its recovery file and the window's scale say so in a line and are not written.
TEST(Faults, LinksOfAnotherUserAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link of another user's needs root to plant";
  struct Case {
    const char* name;  // the program's file that is a link
    std::string script;
    int exitCode;
    const char* said;  // how standard error or output starts to say it
    int displayScale = 0;
  };
  const std::string answers = "key 8 type \"0\" enter type \"160\" enter type \"120\" enter ";
  const std::vector<Case> cases = {
      {"grupmark.msr", answers + kEndAtRange, 5, "Runtime error 005"},
      {"session.inf", kThreeHitsAndEscape, 5, "Runtime error 005"},
      {"grupmark.tsv", kThreeHitsAndEscape, 0,
       "grupmark.tsv cannot be written (a link of another "
       "user's)"},
      {"grupmark.unfinished", kThreeHitsAndEscape, 0,
       "grupmark.unfinished cannot be read (a link of another user's)"},
      {"grupmark.scale", answers + kEndAtRange, 0, "grupmark.scale cannot be written", 2},
  };
  for (const Case& c : cases) {
    const std::string victim = std::string("precious ") + c.name + "\n";
    HeadlessOptions options = WithScript(c.script);
    options.displayScale = c.displayScale;
    ProgramRun run = RunScripted(options, [&](const std::string& dir) {
      if (std::string(c.name) != "grupmark.msr" && std::string(c.name) != "grupmark.scale")
        Calibrated(0, 160, 120)(dir);
      mkdir((dir + "/home").c_str(), 0755);
      WriteWholeFile(dir + "/home/victim", victim);
      const std::string link = dir + "/" + c.name;
      symlink("home/victim", link.c_str());
      lchown(link.c_str(), 65534, 65534);
    });
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << run.errors << run.output;
    EXPECT_EQ(run.File("home/victim"), victim) << c.name;
    EXPECT_TRUE(IsLink(run.dir + "/" + c.name)) << c.name;
    const std::string said = c.exitCode == 5 ? run.output : run.errors;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
  }
}

TEST(Faults, TheCalibrationRewriteFollowsLinksAndReadOnlyDirectories) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
    bool asks;
    int exitCode;
    const char* file;   // where the calibration is afterwards
    const char* after;  // its content
    bool link;          // grupmark.msr is still a link
    bool asNobody;
  };
  const char kCanonical[] = "1\r\n 1.2000000000E+02\r\n 9.0000000000E+01\r\n";
  const std::vector<Case> cases = {
      {"a link to a file elsewhere",
       [](const std::string& dir) {
         mkdir((dir + "/shared").c_str(), 0755);
         WriteWholeFile(dir + "/shared/screen.msr", "1\n120\n90\n");
         symlink("shared/screen.msr", (dir + "/grupmark.msr").c_str());
       },
       false, 0, "shared/screen.msr", kCanonical, true, false},
      {"a chain of links",
       [](const std::string& dir) {
         mkdir((dir + "/shared").c_str(), 0755);
         WriteWholeFile(dir + "/shared/screen.msr", "1\n120\n90\n");
         symlink("screen.msr", (dir + "/shared/link.msr").c_str());
         symlink(("" + dir + "/shared/link.msr").c_str(), (dir + "/grupmark.msr").c_str());
       },
       false, 0, "shared/screen.msr", kCanonical, true, false},
      {"a link to nothing yet",
       [](const std::string& dir) {
         mkdir((dir + "/shared").c_str(), 0755);
         symlink("shared/screen.msr", (dir + "/grupmark.msr").c_str());
       },
       true, 0, "shared/screen.msr", kAnswered, true, false},
      {"a read-only directory, the file writable",
       [](const std::string& dir) {
         WriteWholeFile(dir + "/grupmark.msr", "1\n120\n90\n");
         WriteWholeFile(dir + "/session.inf", "");  // the run needs one it can write
         chmod(dir.c_str(), 0555);
       },
       false, 0, "grupmark.msr", kCanonical, false, true},
      {"a read-only directory, the file read-only",
       [](const std::string& dir) {
         WriteWholeFile(dir + "/grupmark.msr", "1\n120\n90\n");
         chmod((dir + "/grupmark.msr").c_str(), 0444);
         chmod(dir.c_str(), 0555);
       },
       false, 5, "grupmark.msr", "1\n120\n90\n", false, true},
  };
  for (const Case& c : cases) {
    RunConditions conditions;
    conditions.asNobody = c.asNobody;
    const std::string script =
        c.asks ? std::string(kAnswers) + kEndAtRange : "key 32 " + std::string(kEndAtRange);
    ProgramRun run = RunScripted(WithScript(script), c.prepare, conditions);
    chmod(run.dir.c_str(), 0755);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.errors;
    EXPECT_EQ(run.File(c.file), c.after) << c.name;
    EXPECT_EQ(IsLink(run.dir + "/grupmark.msr"), c.link) << c.name;
    EXPECT_EQ(StrayFiles(run).size(),
              std::string(c.name).find("link") != std::string::npos ? 1u : 0u)
        << c.name;  // the linked file's folder
  }
}

TEST(Faults, AFileTooLargeEndsWithRunTimeError101) {
  // Left at its default, SIGXFSZ would end the process before the run-time error.
  RunConditions conditions;
  conditions.fileSizeLimit = 300;
  conditions.inChild = [] { signal(SIGXFSZ, SIG_DFL); };
  ProgramRun run =
      RunScripted(WithScript(kThreeHitsAndEscape), Calibrated(1, 4.7, 3.5), conditions);
  EXPECT_EQ(run.exitCode, 101) << run.errors;
  EXPECT_NE(run.output.find(std::string(kGoodbye) + "Runtime error 101 at "), std::string::npos)
      << run.output;
  EXPECT_EQ(run.File("session.inf"), "");
}
