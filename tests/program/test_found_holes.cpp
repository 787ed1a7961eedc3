// Whole runs that find the holes of a scanned target with H: proposals dropped by a click and
// by Backspace, one added with M, the rest marked by Enter in the journal at their true places;
// Escape dropping the proposals without ending the run; the calibre asked with B, remembered
// beside the picture, written in the journal's Calibre column and read back by grupmark stats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/journal_text.h"
#include "tests/program_runner.h"
#include "tests/target_photos/target_photo.h"

namespace {

// Calibrated with the ruler in millimetres, so that lengths are asked in millimetres.
const char kCalibration[] = "0\r\n 3.2000000000E+02\r\n 2.4000000000E+02\r\n";

// Five holes well apart on an A4 sheet, scanned at 200 dpi. The fitted view shows the sheet
// at 297 / 480 mm a screen pixel, centred.
const std::vector<target_photos::TargetHole> kFiveHoles = {{55, 60, 7.62, 1},
                                                           {-62, 50, 7.62, 2},
                                                           {12, 16, 7.62, 3},
                                                           {-17, -10, 7.62, 4},
                                                           {22, -62, 7.62, 5}};
constexpr double kMillimetresPerPixel = 297.0 / 480;

void ScannedTarget(const std::string& dir) {
  WriteWholeFile(dir + "/grupmark.msr", kCalibration);
  target_photos::TargetDesign design = target_photos::BlankTarget();
  design.holes = kFiveHoles;
  const target_photos::TargetPicture scan = target_photos::RenderScan(design, 200);
  ASSERT_TRUE(target_photos::WriteTargetPicture(scan, dir + "/scan.png"));
}

// Where a point of the sheet shows at the fit.
struct Screen {
  int x, y;
};
Screen Shown(double x, double y) {
  return {static_cast<int>(std::lround(320 + x / kMillimetresPerPixel)),
          static_cast<int>(std::lround(240 - y / kMillimetresPerPixel))};
}

// The prompt row's top at VGA's 16-pixel cells.
constexpr int kPromptTop = 23 * 16;

const char kTarget[] = "key 32 drop \"scan.png\" type \"100\" enter type \"Found\" enter key 32 ";

// The journal's points and calibre, a row each.
struct Row {
  double x = 0, y = 0;
  std::string calibre;
};
std::vector<Row> JournalRows(const std::string& journal) {
  const std::vector<std::vector<std::string>> lines = JournalFields(journal);
  std::vector<Row> rows;
  for (std::size_t r = 1; r < lines.size(); ++r) {
    Row row;
    for (std::size_t c = 0; c < lines[0].size() && c < lines[r].size(); ++c) {
      if (lines[0][c] == "Point.X") row.x = std::stod(lines[r][c]);
      if (lines[0][c] == "Point.Y") row.y = std::stod(lines[r][c]);
      if (lines[0][c] == "Calibre") row.calibre = lines[r][c];
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(FoundHoles, ProposalsAreDroppedAddedAndMarkedTopToBottom) {
  // H proposes the five holes; a zoom in and out shows them where they lie; a click drops the
  // first, Backspace over the second drops it, M at the sheet's centre adds one; Enter marks
  // the four from the top down.
  const Screen first = Shown(55, 60), second = Shown(-62, 50);
  const std::string script = std::string(kTarget) + "key 104 key 43 key 45 move " +
                             std::to_string(first.x) + " " + std::to_string(first.y) +
                             " idle 2 press 1 idle 2 release 1 idle 2 " +
                             Moves(second.x - first.x, second.y - first.y) + "key 8 " +
                             Moves(320 - second.x, 240 - second.y) + "key 77 enter esc key 32";
  ProgramRun run = RunScripted(WithScript(script), ScannedTarget);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<Row> rows = JournalRows(run.File("grupmark.tsv"));
  ASSERT_EQ(rows.size(), 4u) << run.File("grupmark.tsv");
  const struct {
    double x, y, within;
  } expected[] = {{12, 16, 0.3}, {0, 0, kMillimetresPerPixel}, {-17, -10, 0.3}, {22, -62, 0.3}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(rows[i].x, expected[i].x, expected[i].within) << i;
    EXPECT_NEAR(rows[i].y, expected[i].y, expected[i].within) << i;
    EXPECT_EQ(rows[i].calibre, "") << "an estimate is not written";
  }
  EXPECT_NE(run.File("session.inf").find("4 impacts measured"), std::string::npos);
}

TEST(FoundHoles, EscapeDropsTheProposalsAndTheRunGoesOn) {
  // Escape leaves the screen as it was before H, a zoom between included; then M marks one
  // hit at the crosshairs by hand: no proposal became a hit.
  ProgramRun run = RunScripted(
      WithScript(std::string(kTarget) +
                 "snap before.png key 104 key 43 key 45 esc snap after.png key 77 esc key 32"),
      ScannedTarget);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  ASSERT_TRUE(run.HasFile("after.png"));
  // Only the prompt row's cells, which H's lines were written in, may differ.
  const SavedScreen before = LoadScreen(run.dir + "/before.png");
  const SavedScreen after = LoadScreen(run.dir + "/after.png");
  ASSERT_EQ(before.pixels.size(), after.pixels.size());
  int differing = 0;
  for (int y = 0; y < before.height; ++y)
    for (int x = 0; x < before.width; ++x)
      if (before.At(x, y) != after.At(x, y) && (y < kPromptTop || y >= kPromptTop + 16))
        ++differing;
  EXPECT_EQ(differing, 0);
  const std::vector<Row> rows = JournalRows(run.File("grupmark.tsv"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(rows[0].x, 0, kMillimetresPerPixel);
  EXPECT_NEAR(rows[0].y, 0, kMillimetresPerPixel);
}

TEST(FoundHoles, TheCalibreIsRememberedWrittenInTheJournalAndReadByStats) {
  // B sets 7.62 mm; H with Enter marks the five, Backspace takes the last back one by one as
  // after any mark. The next run on the picture finds the calibre beside it.
  ProgramRun first =
      RunScripted(WithScript(std::string(kTarget) +
                             "key 98 type \"7.62\" enter key 104 enter key 8 esc key 32"),
                  ScannedTarget);
  ASSERT_EQ(first.exitCode, 0) << first.errors;
  EXPECT_EQ(JournalRows(first.File("grupmark.tsv")).size(), 4u);
  const std::string remembered = first.File("scan.png.grupmark");
  EXPECT_NE(remembered.find("\ncalibre 7.62 mm\n"), std::string::npos) << remembered;

  ProgramRun second = RunScripted(
      WithScript(std::string(kTarget) + "key 104 enter esc key 32"),
      CopiedFrom(first, {"grupmark.msr", "scan.png", "scan.png.grupmark", "grupmark.tsv"}));
  ASSERT_EQ(second.exitCode, 0) << second.errors;
  const std::vector<Row> rows = JournalRows(second.File("grupmark.tsv"));
  ASSERT_EQ(rows.size(), 9u);
  for (const Row& row : rows) EXPECT_EQ(row.calibre, "7.62");

  const std::string command =
      std::string("'") + GRUPMARK_BINARY + "' stats '" + second.dir + "/grupmark.tsv' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(Count(output, "hits at 100 m, calibre 7.6 mm)"), 2) << output;
}

TEST(FoundHoles, BRefusesWhatIsNoCalibreAndHWithoutAScaleSaysWhy) {
  // 50 mm is refused with the beep and the calibre stays unknown; on a picture with no scale H
  // beeps and marks nothing.
  ProgramRun run = RunScripted(
      WithScript(std::string(kTarget) + "key 98 type \"50\" enter key 104 enter esc key 32"),
      ScannedTarget);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Beeps(run), 1);
  EXPECT_FALSE(run.HasFile("scan.png.grupmark"));
  const std::vector<Row> rows = JournalRows(run.File("grupmark.tsv"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].calibre, "");

  ProgramRun unscaled = RunScripted(
      WithScript(std::string(kTarget) + "key 104 esc key 32"), [](const std::string& dir) {
        ScannedTarget(dir);
        // A screen's resolution: no scale.
        target_photos::TargetDesign design = target_photos::BlankTarget();
        design.holes = kFiveHoles;
        target_photos::TargetPicture scan = target_photos::RenderScan(design, 200);
        scan.dpi = 72;
        ASSERT_TRUE(target_photos::WriteTargetPicture(scan, dir + "/scan.png"));
      });
  ASSERT_EQ(unscaled.exitCode, 0) << unscaled.errors;
  EXPECT_EQ(Beeps(unscaled), 1);
  EXPECT_FALSE(unscaled.HasFile("grupmark.tsv") &&
               !JournalRows(unscaled.File("grupmark.tsv")).empty());
}

TEST(FoundHoles, AGroupMarkedByEnterIsInTheRecoveryFileWithItsCalibre) {
  // Killed after Enter: the next start appends the five hits with their calibre.
  ProgramRun killed =
      RunScripted(WithScript(std::string(kTarget) + "key 98 type \"7.62\" enter key 104 enter "
                                                    "idle 2 signal 9"),
                  ScannedTarget);
  ASSERT_EQ(killed.exitCode, -1);
  ProgramRun next = RunScripted(WithScript("key 32 " + std::string(kEndAtRange)),
                                CopiedFrom(killed, {"grupmark.msr", "grupmark.unfinished"}));
  ASSERT_EQ(next.exitCode, 0) << next.errors;
  const std::vector<Row> rows = JournalRows(next.File("grupmark.tsv"));
  ASSERT_EQ(rows.size(), 5u) << next.File("grupmark.tsv");
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].calibre, "7.62") << i;
  EXPECT_NEAR(rows[0].x, 55, 0.3);
  EXPECT_NEAR(rows[0].y, 60, 0.3);
}
