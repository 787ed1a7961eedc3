// The calibration file and the questions, through whole runs of the program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "tests/program_runner.h"

namespace {

// Answers after the title key: the menu, the two sides, then a range of zero to end the run.
const char kAnswers[] = "key 32 type \"0\" enter type \"120\" enter type \"90\" enter ";

// The canonical form is the system, then width and height with ten decimals and a two-digit
// exponent, all lines ending in CR LF. The column before the first digit holds a blank or, for a
// negative size, the minus sign, so both forms have the same length.
const char kCanonical120x90[] = "0\r\n 1.2000000000E+02\r\n 9.0000000000E+01\r\n";

}  // namespace

// A successful run rewrites the file in canonical form even when it only read it, so the expected
// content is checked whether or not questions were asked.
TEST(Calibration, FileCases) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    // Must agree with the content: it picks the script, and the wrong one would feed calibration
    // answers to the range prompt or leave the questions without answers.
    bool asks;
    const char* after;  // the file afterwards
  };
  // A side of zero, an unreadable number or a missing line brings the questions back; negative
  // sides do not. The system keeps its low byte: 7 stays 7, while 256 becomes 0 and so ends as the
  // metric file.
  const std::vector<Case> cases = {
      {"missing", nullptr, true, kCanonical120x90},
      {"hand-written", "1\n120\n90\n", false, "1\r\n 1.2000000000E+02\r\n 9.0000000000E+01\r\n"},
      {"canonical", kCanonical120x90, false, kCanonical120x90},
      {"zero width", "0\r\n0\r\n90\r\n", true, kCanonical120x90},
      {"zero height", "1\r\n120\r\n0\r\n", true, kCanonical120x90},
      {"garbage", "abc\r\n120\r\n90\r\n", true, kCanonical120x90},
      {"empty", "", true, kCanonical120x90},
      {"missing line", "0\r\n120\r\n", true, kCanonical120x90},
      {"negative sizes", "0\r\n-120\r\n-90.5\r\n", false,
       "0\r\n-1.2000000000E+02\r\n-9.0500000000E+01\r\n"},
      {"system 7", "7\r\n4.7\r\n3.5\r\n", false, "7\r\n 4.7000000000E+00\r\n 3.5000000000E+00\r\n"},
      {"system 256", "256\r\n120\r\n90\r\n", false, kCanonical120x90},
      {"rest of lines ignored", "0 x y\r\n120 mm\r\n90\tmm\r\n", false, kCanonical120x90},
  };
  for (const Case& c : cases) {
    // Both scripts open with the key that leaves the title screen. When questions are asked, that
    // blank also leads the menu answer, which still reads as 0.
    std::string script =
        c.asks ? std::string(kAnswers) + kEndAtRange : std::string("key 32 ") + kEndAtRange;
    ProgramRun run = RunScripted(WithScript(script), [&](const std::string& dir) {
      if (c.content != nullptr) WriteWholeFile(dir + "/grupmark.msr", c.content);
    });
    EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.errors;
    EXPECT_EQ(run.File("grupmark.msr"), c.after) << c.name;
    EXPECT_EQ(run.File("grupmark.msr").size(), std::string(c.after).size()) << c.name;
  }
}

// 3 bytes for the system line and 19 for each side: sign column, 12 for the digits and point, 4
// for the exponent, 2 for the line end. 3 + 19 + 19 = 41.
TEST(Calibration, AnsweredFileIsFortyOneBytes) {
  ProgramRun run = RunScripted(WithScript(std::string(kAnswers) + kEndAtRange));
  EXPECT_EQ(run.File("grupmark.msr").size(), 41u);
}

// Snapshots are taken between keys, so their place in the script decides which state they show.
// Key 49 is the digit 1: it leaves the title and, with Enter alone, answers the menu with inches.
TEST(Calibration, QuestionsAsTheUserSeesThem) {
  ProgramRun run = RunScripted(
      WithScript("key 49 snap menu.png enter snap box.png type \"4.7\" enter enter "
                 "snap waiting.png type \"3.5\" enter snap range.png type \"0\" enter key 32"));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string menu = run.dir + "/menu.png";
  EXPECT_EQ(ScreenRow(menu, 1), "Select a measuring system:");
  EXPECT_EQ(ScreenRow(menu, 2), "  0 = Metric (millimetres, metres)");
  EXPECT_EQ(ScreenRow(menu, 3), "  1 = Goofy (inches, feet, yards)");
  EXPECT_EQ(ScreenRow(menu, 4), "");
  // The title key is the first character of the first answer.
  EXPECT_EQ(ScreenRow(menu, 5), "Your choice, 0 or 1: 1");
  const std::string box = run.dir + "/box.png";
  EXPECT_EQ(ScreenRow(box, 1), "Please measure this box in inches");
  EXPECT_EQ(ScreenRow(box, 2), "How wide is the box?");
  // The box: corners (159, 119) and (479, 359).
  SavedScreen screen = LoadScreen(box);
  // The pixel positions below hold only for a screen 640 wide.
  ASSERT_EQ(screen.width, 640);
  // The four corners, then one point inside the top edge and one inside the left edge, so that
  // corners alone do not pass for a drawn outline.
  for (auto [x, y] :
       {std::pair{159, 119}, {479, 119}, {159, 359}, {479, 359}, {300, 119}, {159, 200}})
    EXPECT_NE(screen.At(x, y), 0) << x << "," << y;
  // One pixel left of the top left corner and one right of the bottom right corner are background,
  // which fixes the outline at 479 - 159 + 1 = 321 pixels wide.
  EXPECT_EQ(screen.At(158, 119), 0);
  EXPECT_EQ(screen.At(480, 359), 0);
  // Enter alone keeps the question waiting on the next line.
  const std::string waiting = run.dir + "/waiting.png";
  EXPECT_EQ(ScreenRow(waiting, 2), "How wide is the box? 4.7");
  EXPECT_EQ(ScreenRow(waiting, 3), "How tall is the box?");
  EXPECT_EQ(ScreenRow(waiting, 4), "");
  EXPECT_EQ(ScreenRow(run.dir + "/range.png", 1),
            "Enter the range for this target in yards (or zero to exit):");
  // The 3.5 typed after the empty Enter became the height, so the empty line was not taken as an
  // answer.
  EXPECT_EQ(run.File("grupmark.msr"), "1\r\n 4.7000000000E+00\r\n 3.5000000000E+00\r\n");
}

// One bad answer per question: a letter at the menu, 1e400, beyond the range of a double, for the
// width, and a lone minus for the height. Key 8 is Backspace, which leaves the title without
// adding a character to the first answer.
TEST(Calibration, NotANumberIsAskedAgainWithABeep) {
  ProgramRun run = RunScripted(
      WithScript("key 8 type \"x\" enter type \"0\" enter type \"1e400\" enter type \"120\" enter "
                 "type \"-\" enter type \"90\" enter snap box.png " +
                 std::string(kEndAtRange)));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("grupmark.msr"), kCanonical120x90);
  // A beep is three events: tone on, a delay, tone off. Comparing the whole log also shows that
  // the accepted answers made no sound.
  EXPECT_EQ(run.events,
            "tone 440\ndelay 10\ntone 0\ntone 440\ndelay 10\ntone 0\n"
            "tone 440\ndelay 10\ntone 0\n");
}

// The number typed is reduced to 0..255: 256 gives 0 and -1 gives 255. Zero selects millimetres;
// the nonzero results here, 7 and 255, select inches.
TEST(Calibration, SystemAnswersKeepTheirLowByte) {
  struct Case {
    const char* typed;
    const char* firstLine;
    const char* unit;
  };
  const std::vector<Case> cases = {
      {"7", "7", "inches"}, {"256", "0", "millimetres"}, {"-1", "255", "inches"}};
  for (const Case& c : cases) {
    // The snapshot comes after the menu answer and before the width, when the heading already
    // names the chosen unit. The width of -3 shows that a typed negative side is accepted too.
    ProgramRun run = RunScripted(WithScript("key 8 type \"" + std::string(c.typed) +
                                            "\" enter snap box.png type \"-3\" enter type \"2\" "
                                            "enter " +
                                            kEndAtRange));
    ASSERT_EQ(run.exitCode, 0) << c.typed << run.errors;
    EXPECT_EQ(run.File("grupmark.msr"),
              std::string(c.firstLine) + "\r\n-3.0000000000E+00\r\n 2.0000000000E+00\r\n");
    EXPECT_EQ(ScreenRow(run.dir + "/box.png", 1),
              std::string("Please measure this box in ") + c.unit);
  }
}

TEST(Calibration, FailedRewriteKeepsTheOldFileAndStopsWithTheError) {
  // Neither the directory nor the file takes the rewrite (a writable file in a read-only
  // directory is rewritten in place: Faults.TheCalibrationRewriteFollowsLinksAndReadOnly...).
  RunConditions asUser;
  // Root is not held back by permission bits, so the modes set below would not stop the rewrite if
  // the run kept root's rights.
  asUser.asNobody = true;
  ProgramRun run = RunScripted(
      WithScript("key 32 " + std::string(kEndAtRange)),
      [](const std::string& dir) {
        // The file is created before its directory becomes read-only. Its bare line feeds differ
        // from the canonical form, so finding the same bytes afterwards proves that nothing was
        // rewritten.
        WriteWholeFile(dir + "/grupmark.msr", "1\n120\n90\n");
        chmod((dir + "/grupmark.msr").c_str(), 0444);
        chmod(dir.c_str(), 0555);
      },
      asUser);
  // Write permission comes back because entries cannot be removed from a read-only directory.
  chmod(run.dir.c_str(), 0755);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.File("grupmark.msr"), "1\n120\n90\n");
}

// A directory yields no calibration, so the questions are asked first and the failure comes only
// when the answers are written.
TEST(Calibration, DirectoryInTheWay) {
  ProgramRun run =
      RunScripted(WithScript(std::string(kAnswers) + kEndAtRange),
                  [](const std::string& dir) { mkdir((dir + "/grupmark.msr").c_str(), 0755); });
  EXPECT_EQ(run.exitCode, 5);
  // The goodbye precedes the error line. The match stops after "at " and so does not depend on
  // what follows it.
  EXPECT_NE(run.output.find("Thank you for using the Grupmark!\nRuntime error 005 at "),
            std::string::npos)
      << run.output;
}

// In a window the scale at which the box was measured goes into grupmark.scale, only when the
// questions were answered; nothing the user sees changes, and the file never stops the run.
TEST(Calibration, WindowScaleKeptBesideTheAnswers) {
  struct Case {
    const char* name;
    int displayScale;       // 0: no window
    const char* msr;        // nullptr: no grupmark.msr
    const char* scaleFile;  // before the run; nullptr: none, "/": a directory
    const char* after;      // grupmark.scale afterwards; nullptr: none, "/": still the directory
  };
  const std::vector<Case> cases = {
      {"answered in a window", 2, nullptr, nullptr, "2\r\n"},
      {"answered again", 1, "0\r\n0\r\n90\r\n", "3\r\n", "1\r\n"},
      {"read from the file", 2, kCanonical120x90, nullptr, nullptr},
      {"read, an older scale kept", 2, kCanonical120x90, "3\r\n", "3\r\n"},
      {"no window", 0, nullptr, nullptr, nullptr},
      {"a directory in the way", 2, nullptr, "/", "/"},
  };
  for (const Case& c : cases) {
    // Holds for these rows only because a file that needs no questions is given as
    // kCanonical120x90 itself. A row with a valid file in another form, such as "1\n120\n90\n",
    // would wrongly get the answers.
    const bool asks = c.msr == nullptr || std::string(c.msr) != kCanonical120x90;
    const std::string script =
        asks ? std::string(kAnswers) + kEndAtRange : std::string("key 32 ") + kEndAtRange;
    auto prepare = [&](const std::string& dir) {
      if (c.msr != nullptr) WriteWholeFile(dir + "/grupmark.msr", c.msr);
      if (c.scaleFile != nullptr && std::string(c.scaleFile) == "/")
        mkdir((dir + "/grupmark.scale").c_str(), 0755);
      else if (c.scaleFile != nullptr)
        WriteWholeFile(dir + "/grupmark.scale", c.scaleFile);
    };
    HeadlessOptions options = WithScript(script);
    // The baseline runs before displayScale is set, with the same script and the same starting
    // files, so a difference in output can come only from the scale.
    const ProgramRun plain = RunScripted(options, prepare);
    options.displayScale = c.displayScale;
    const ProgramRun run = RunScripted(options, prepare);
    EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.errors;
    EXPECT_EQ(run.output, plain.output) << c.name;
    // A scale that cannot be kept is said in a line; nothing else is.
    const bool refused = c.after != nullptr && std::string(c.after) == "/";
    // An exact comparison: rows other than the refused one must leave standard error empty.
    EXPECT_EQ(run.errors, refused ? "grupmark.scale cannot be written; a later start chooses the "
                                    "window's scale anew.\n"
                                  : "")
        << c.name;
    // The typed answers are the same 120 and 90 as in the stored file, so one expectation serves
    // the rows that ask and those that read.
    EXPECT_EQ(run.File("grupmark.msr"), kCanonical120x90) << c.name;
    // The three outcomes, absent, a directory and a file with content, are told apart by stat
    // before any content is compared.
    struct stat status {};
    const bool exists = stat((run.dir + "/grupmark.scale").c_str(), &status) == 0;
    if (c.after == nullptr)
      EXPECT_FALSE(exists) << c.name;
    else if (std::string(c.after) == "/")
      EXPECT_TRUE(exists && S_ISDIR(status.st_mode)) << c.name;
    else
      EXPECT_EQ(run.File("grupmark.scale"), c.after) << c.name;
  }
}
