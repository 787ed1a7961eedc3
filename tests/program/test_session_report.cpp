// The analysis panel and the session report through whole runs: the worked example, the
// units, and the N and Escape flows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/program_runner.h"

namespace {

// Scales 0.5 mm, then a 100 metre target commented "Club match relay 2".
const char kStart[] =
    "key 32 type \"0\" enter type \"160\" enter type \"120\" enter "
    "type \"100\" enter type \"Club match relay 2\" enter key 32 ";

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

TEST(SessionReport, WorkedExampleByteForByte) {
  ProgramRun run = RunScripted(WithScript(kStart + ExampleHits() + "esc snap panel.png key 32"));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
  const std::string panel = run.dir + "/panel.png";
  const char* rows[] = {"3      MM     MOA",
                        "W:    5.00;   0.17",
                        "E:    2.00;   0.07",
                        "C:    5.39;   0.19",
                        "",
                        "MR:   3.49;   0.12",
                        "XR:   4.47;   0.15",
                        "XS:   7.28;   0.25",
                        "HS:   5.00;   0.17",
                        "VS:   7.00;   0.24",
                        "",
                        "SA:   6.31;   0.22",
                        "ST:  18.92;   N/A"};
  for (int row = 1; row <= 13; ++row)
    EXPECT_EQ(Trimmed(ScreenRow(panel, row).substr(0, 18)), rows[row - 1]) << "row " << row;
  EXPECT_EQ(ScreenRow(panel, 24).substr(0, 16), "Touch any key...");
  EXPECT_EQ(run.output.substr(run.output.size() - 34), "Thank you for using the Grupmark!\n");
}

TEST(SessionReport, GoofyUnitsAndWideFigures) {
  // Inches: 320 / 320 = 1 inch a pixel step; 25 yards.
  ProgramRun run = RunScripted(WithScript(
      "key 32 type \"1\" enter type \"320\" enter type \"240\" enter type \"25\" enter enter "
      "key 32 key 77 " +
      Moves(0, -3) + "key 77 esc key 32"));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string report = run.File("session.inf");
  EXPECT_EQ(report.substr(0, 36), "\r\nNoComments\r\nRange:  25.00 yards.\r\n");
  EXPECT_NE(report.find("2 impacts measured in this group\r\n\r\n"
                        "                         INCHES   MOA\r\n"),
            std::string::npos);
  // The whole-pixel centre (237 + 240) div 2 lies 2 inches above the aim point: negative.
  EXPECT_NE(report.find("Ave. Elevation Error:    -2.00;  -7.64\r\n"), std::string::npos) << report;
  // 3 inches is 11.46 MOA at 25 yards.
  EXPECT_NE(report.find("Extreme Spread:           3.00;  11.46\r\n"), std::string::npos);

  // A figure of 10000 or more widens its field.
  ProgramRun wide = RunScripted(WithScript(
      "key 32 type \"0\" enter type \"64000\" enter type \"48000\" enter type \"1\" enter enter "
      "key 32 key 77 " +
      Moves(0, -100) + "key 77 esc key 32"));
  ASSERT_EQ(wide.exitCode, 0) << wide.errors;
  EXPECT_NE(wide.File("session.inf").find("Extreme Spread:        20000.00;68755.00\r\n"),
            std::string::npos)
      << wide.File("session.inf");
}

TEST(SessionReport, FlowsOfNAndEscape) {
  // N on one hit beeps, writes nothing and asks for the next target; N on three hits appends
  // exactly one report before the range prompt.
  ProgramRun run = RunScripted(WithScript(std::string(kStart) + "key 77 key 110 snap one.png " +
                                          "type \"100\" enter type \"Club match relay 2\" enter " +
                                          ExampleHits() +
                                          "key 110 key 32 snap next.png type \"0\" enter key 32"));
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.events, "tone 440\ndelay 10\ntone 0\n");
  EXPECT_EQ(ScreenRow(run.dir + "/one.png", 1),
            "Enter the range for this target in metres (or zero to exit):");
  EXPECT_EQ(ScreenRow(run.dir + "/next.png", 1),
            "Enter the range for this target in metres (or zero to exit):");
  EXPECT_EQ(run.File("session.inf"), kExampleReport);

  // Escape with two hits reports and ends with 0.
  ProgramRun two =
      RunScripted(WithScript(std::string(kStart) + "key 77 key 100 key 77 esc key 32"));
  EXPECT_EQ(two.exitCode, 0);
  EXPECT_NE(two.File("session.inf").find("2 impacts measured"), std::string::npos);

  // No group of two hits: session.inf stays empty.
  ProgramRun none = RunScripted(WithScript(std::string(kStart) + "key 77 esc"));
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_TRUE(none.HasFile("session.inf"));
  EXPECT_EQ(none.File("session.inf"), "");
}

TEST(SessionReport, UncreatableFileEndsWithItsErrorAfterTheCalibration) {
  ProgramRun run =
      RunScripted(WithScript("key 32 type \"0\" enter type \"160\" enter type \"120\" enter"),
                  [](const std::string& dir) { mkdir((dir + "/session.inf").c_str(), 0755); });
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.File("grupmark.msr"), "0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n");
  EXPECT_NE(run.output.find("Thank you for using the Grupmark!\nRuntime error 005 at "),
            std::string::npos)
      << run.output;
}

TEST(SessionReport, EveryFinishedReportIsOnDiskAtOnce) {
  // Ctrl-Break in the middle of the second target: the first report is there, whole.
  ProgramRun run = RunScripted(WithScript(std::string(kStart) + ExampleHits() +
                                          "key 110 key 32 type \"100\" enter enter key 77 break"));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
  EXPECT_EQ(run.output.substr(run.output.size() - 34), "Thank you for using the Grupmark!\n");
}
