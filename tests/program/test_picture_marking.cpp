// Whole runs on a picture of the target: its scale from the file, from a known length marked on
// it, the zoom, undo, and the drops that are refused. The pictures are made so that one screen
// pixel is 0.5 mm, which gives the worked example's report for the worked example's hits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/picture_fixtures.h"
#include "tests/program_runner.h"

namespace {

// Calibrated with the ruler at 1 mm a pixel, so a figure from the ruler shows.
const char kCalibration[] = "0\r\n 3.2000000000E+02\r\n 2.4000000000E+02\r\n";

// The title key, then the drop at the range prompt, then range, comments and the summary.
std::string DropThenTarget(const std::string& picture) {
  return "key 32 drop \"" + picture +
         "\" type \"100\" enter type \"Club match relay 2\" enter key 32 ";
}

TestImage Paper(int width, int height) {
  TestImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<std::size_t>(width) * height, kPaper);
  return image;
}

void Put(const std::string& dir, const std::string& name, const std::vector<unsigned char>& bytes) {
  WriteWholeFile(dir + "/" + name, std::string(bytes.begin(), bytes.end()));
}

// 1920 x 1440 at 6000 pixels a metre (152.4 dpi): fitted at 3 picture pixels a screen pixel,
// one screen pixel is 0.5 mm.
void HalfMillimetrePng(const std::string& dir) {
  WriteWholeFile(dir + "/grupmark.msr", kCalibration);
  Put(dir, "target.png", EncodePng(Paper(1920, 1440), 6000));
}

// 640 x 480 at 72 dpi: a screen resolution, no scale.
void UnscaledJpeg(const std::string& dir) {
  WriteWholeFile(dir + "/grupmark.msr", kCalibration);
  JpegOptions options;
  options.densityUnit = 1;
  options.density = 72;
  Put(dir, "photo.jpg", EncodeJpeg(Paper(640, 480), options));
}

}  // namespace

TEST(PictureMarking, TheFilesResolutionMeasuresTheGroup) {
  ProgramRun run = RunScripted(
      WithScript(DropThenTarget("target.png") + ExampleHits() + "esc key 32"), HalfMillimetrePng);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
  // The ruler calibration stays as it was for runs without a picture.
  EXPECT_EQ(run.File("grupmark.msr"), kCalibration);
  // The journal names the picture and where its scale came from.
  const std::string journal = run.File("grupmark.tsv");
  EXPECT_EQ(Count(journal, "\t\"target.png\"\t"), 3) << journal;
  EXPECT_EQ(Count(journal, "dpi from the file\""), 3) << journal;
}

TEST(PictureMarking, ZoomFollowsTheLengthOfAPixelAndWaitsForAnEmptyGroup) {
  // Two steps in: 1.5 picture pixels a screen pixel, so 0.25 mm; a zoom with hits is refused.
  ProgramRun run = RunScripted(WithScript(DropThenTarget("target.png") + "type \"++\" " +
                                          ExampleHits() + "type \"+-\" esc key 32"),
                               HalfMillimetrePng);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string report = run.File("session.inf");
  EXPECT_NE(report.find("Horizontal Spread:        2.50;"), std::string::npos) << report;
  EXPECT_NE(report.find("Vertical Spread:          3.50;"), std::string::npos) << report;
  EXPECT_EQ(Beeps(run), 2);
}

TEST(PictureMarking, WithoutAScaleAMarkIsRefusedUntilAKnownLengthIsMarked) {
  // K, one end at the centre, the other 120 pixels right, 60 mm: 0.5 mm a screen pixel.
  const std::string knownLength =
      "key 77 snap refused.png key 107 key 77 type \"fff\" key 13 type \"60\" enter ";
  ProgramRun run = RunScripted(WithScript(DropThenTarget("photo.jpg") + knownLength + "key 122 " +
                                          ExampleHits() + "esc key 32"),
                               UnscaledJpeg);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ScreenRow(run.dir + "/refused.png", 24),
            "No scale for this picture: K marks a known length, or start with --dpi N.");
  EXPECT_EQ(Beeps(run), 1);
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
  ASSERT_TRUE(run.HasFile("photo.jpg.grupmark"));

  // The length is remembered: the next run measures the same picture without marking it.
  const std::string remembered = run.File("photo.jpg.grupmark");
  ProgramRun again =
      RunScripted(WithScript(DropThenTarget("photo.jpg") + ExampleHits() + "esc key 32"),
                  [&](const std::string& dir) {
                    UnscaledJpeg(dir);
                    WriteWholeFile(dir + "/photo.jpg.grupmark", remembered);
                  });
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_EQ(again.File("session.inf"), kExampleReport);
}

// A length that cannot be kept beside the picture still measures this run, and the window
// says so.
TEST(PictureMarking, AKnownLengthThatCannotBeRememberedIsSaid) {
  RunConditions asUser;
  asUser.asNobody = true;
  ProgramRun run = RunScripted(
      WithScript(DropThenTarget("photo.jpg") +
                 "key 107 key 77 type \"fff\" key 13 type \"60\" enter snap said.png key 122 " +
                 ExampleHits() + "esc key 32"),
      [](const std::string& dir) {
        UnscaledJpeg(dir);
        mkdir((dir + "/photo.jpg.grupmark").c_str(), 0755);  // in the way of the file
      },
      asUser);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
  EXPECT_EQ(ScreenRow(run.dir + "/said.png", 24).substr(0, 49),
            "The known length is not remembered: cannot be wri");
  EXPECT_NE(run.errors.find("the known length is not remembered"), std::string::npos) << run.errors;
}

TEST(PictureMarking, UndoGivesTheGroupWithoutTheLastMark) {
  for (const char* undo : {"key 8", "key 26"}) {
    ProgramRun run =
        RunScripted(WithScript(DropThenTarget("target.png") + ExampleHits() + Moves(30, 30) +
                               "key 77 " + undo + " snap undone.png esc key 32"),
                    HalfMillimetrePng);
    ASSERT_EQ(run.exitCode, 0) << undo << run.errors;
    EXPECT_EQ(run.File("session.inf"), kExampleReport) << undo;
    EXPECT_EQ(ScreenRow(run.dir + "/undone.png", 1).substr(0, 2), "3 ") << undo;
  }
}

TEST(PictureMarking, UndoWritesTheShorterCountOverTheLonger) {
  std::string tenHits;
  for (int i = 0; i < 10; ++i) tenHits += Moves(3, 0) + "key 77 ";
  ProgramRun run = RunScripted(
      WithScript(DropThenTarget("target.png") + tenHits + "key 8 snap nine.png esc key 32"),
      HalfMillimetrePng);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ScreenRow(run.dir + "/nine.png", 1).substr(0, 2), "9 ");
}

TEST(PictureMarking, ADropWhileTheGroupHasHitsIsRefused) {
  // The second picture, at another resolution, would give other figures.
  ProgramRun run = RunScripted(
      WithScript(DropThenTarget("target.png") + Moves(10, -10) + "key 77 drop \"other.png\" " +
                 Moves(6, 6) + "key 109 " + Moves(-10, 8) + "enter esc key 32"),
      [](const std::string& dir) {
        HalfMillimetrePng(dir);
        Put(dir, "other.png", EncodePng(Paper(640, 480), 20000));
      });
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
  EXPECT_EQ(Beeps(run), 1);
}

TEST(PictureMarking, ADropWhileTheGroupsAnalysisIsShownIsRefused) {
  // N's analysis shows the three hits; the next group is still marked on the first picture.
  ProgramRun run = RunScripted(
      WithScript(DropThenTarget("target.png") + ExampleHits() +
                 "key 110 drop \"other.png\" key 32 type \"50\" enter enter key 77 esc"),
      [](const std::string& dir) {
        HalfMillimetrePng(dir);
        Put(dir, "other.png", EncodePng(Paper(640, 480), 20000));
      });
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Beeps(run), 1);
  const std::string journal = run.File("grupmark.tsv");
  EXPECT_EQ(Count(journal, "\t\"target.png\"\t"), 4) << journal;
  EXPECT_EQ(Count(journal, "other.png"), 0) << journal;
}

TEST(PictureMarking, ABadDropIsOneLineAndABeep) {
  ProgramRun run = RunScripted(
      WithScript(DropThenTarget("notes.png") + ExampleHits() + "esc key 32"),
      [](const std::string& dir) {
        WriteWholeFile(dir + "/grupmark.msr", "0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n");
        WriteWholeFile(dir + "/notes.png", "a text file\n");
      });
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "grupmark: notes.png: not a picture\n");
  EXPECT_EQ(Beeps(run), 1);
  // The run goes on with the ruler's calibration.
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
}

// The shown picture goes while the new one is read, so that two are never in memory; when the
// new one cannot be used, the old one is read again and measures as before.
TEST(PictureMarking, ABadDropOverAPictureKeepsIt) {
  ProgramRun run = RunScripted(WithScript(DropThenTarget("target.png") + "drop \"notes.png\" " +
                                          ExampleHits() + "esc key 32"),
                               [](const std::string& dir) {
                                 HalfMillimetrePng(dir);
                                 WriteWholeFile(dir + "/notes.png", "a text file\n");
                               });
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "grupmark: notes.png: not a picture\n");
  EXPECT_EQ(Beeps(run), 1);
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
  EXPECT_EQ(Count(run.File("grupmark.tsv"), "\t\"target.png\"\t"), 3);
}

TEST(PictureMarking, ADropBeforeTheFirstTargetIsRefused) {
  // Dropped while the screen is calibrated: no target yet, so no picture to measure it on.
  const std::string calibration = "type \"0\" enter type \"160\" enter type \"120\" enter ";
  ProgramRun run = RunScripted(
      WithScript("key 32 drop \"target.png\" " + calibration +
                 "type \"100\" enter type \"Club match relay 2\" enter key 32 " + ExampleHits() +
                 "esc key 32"),
      [](const std::string& dir) { Put(dir, "target.png", EncodePng(Paper(1920, 1440), 6000)); });
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Beeps(run), 1);
  EXPECT_EQ(run.File("session.inf"), kExampleReport);
  EXPECT_EQ(Count(run.File("grupmark.tsv"), "target.png"), 0);
}

TEST(PictureMarking, ThePictureKeysAreTheCommandSummaryWithoutAPicture) {
  for (const char* key : {"key 43", "key 45", "key 75", "key 76", "key 8", "key 26"}) {
    ProgramRun run = RunScripted(WithScript(std::string("key 32 type \"100\" enter enter key 32 ") +
                                            key + " snap help.png key 32 esc"),
                                 Calibrated(0, 320, 240));
    ASSERT_EQ(run.exitCode, 0) << key << run.errors;
    EXPECT_EQ(ScreenRow(run.dir + "/help.png", 1).substr(0, 33),
              "           COMMAND SUMMARY       ")
        << key;
    EXPECT_EQ(ScreenRow(run.dir + "/help.png", 9).find("zoom"), std::string::npos) << key;
  }
}

TEST(PictureMarking, WithAPictureTheCommandSummaryListsItsKeys) {
  ProgramRun run = RunScripted(WithScript("key 32 drop \"target.png\" type \"100\" enter enter "
                                          "snap help.png key 32 esc"),
                               HalfMillimetrePng);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::vector<std::string> added = {" +/-: zoom in/out (or the wheel)",
                                          " K: Known length sets the scale", " L: Loupe on/off",
                                          " BACKSPACE: undo the last mark"};
  for (std::size_t i = 0; i < added.size(); ++i)
    EXPECT_EQ(ScreenRow(run.dir + "/help.png", static_cast<int>(9 + i)).substr(0, added[i].size()),
              added[i]);
}
