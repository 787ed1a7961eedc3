// Whole runs on a picture of the target: its scale from the file, from a known length marked on
// it, the view changed between marks, undo and redo, and the drops that are refused. The
// pictures are made so that one screen pixel of the fitted view is 0.5 mm, so that the worked
// example's hits give the worked example's figures, measured from their exact centre.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "picture_marking/shown_picture.h"
#include "plane/sheet_size.h"
#include "tests/journal_text.h"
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

// The worked example's hits on the target's plane: the group centre is their exact mean,
// (5.33, 1.67) mm from the aim point, not the whole pixel below it, which moves the windage,
// elevation and centre lines and the radii; the spreads and string lengths stay.
const char kPlaneReport[] =
    "\r\n"
    "Club match relay 2\r\n"
    "Range: 100.00 metres.\r\n"
    "3 impacts measured in this group\r\n"
    "\r\n"
    "                           MM     MOA\r\n"
    "Ave. Windage Error:       5.33;   0.18\r\n"
    "Ave. Elevation Error:    -1.67;  -0.06\r\n"
    "Center from Aim Point:    5.59;   0.19\r\n"
    "Group Mean Radius:        3.46;   0.12\r\n"
    "Extreme Radius:           4.35;   0.15\r\n"
    "Extreme Spread:           7.28;   0.25\r\n"
    "Horizontal Spread:        5.00;   0.17\r\n"
    "Vertical Spread:          7.00;   0.24\r\n"
    "Average String Length:    6.31;   0.22\r\n"
    "Total String Length:     18.92;   N/A\r\n";

// The named columns of every hit's row, blank-separated, a row a line.
std::string Columns(const std::string& journal, const std::vector<std::string>& names) {
  const auto rows = JournalFields(journal);
  std::string text;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    for (const std::string& name : names)
      for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c)
        if (rows[0][c] == name) text += rows[r][c] + " ";
    text += "\n";
  }
  return text;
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

TEST(PictureMarking, TheFilesResolutionMeasuresTheGroupOnItsPlane) {
  ProgramRun run = RunScripted(
      WithScript(DropThenTarget("target.png") + ExampleHits() + "esc key 32"), HalfMillimetrePng);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("session.inf"), kPlaneReport);
  // The ruler calibration stays as it was for runs without a picture.
  EXPECT_EQ(run.File("grupmark.msr"), kCalibration);
  // The journal's points are lengths from the picture's centre, the pixels' centres; its scale
  // a picture pixel's length, its source where the plane came from.
  EXPECT_EQ(Columns(run.File("grupmark.tsv"),
                    {"Aim.X", "Aim.Y", "Point.X", "Point.Y", "Picture", "Scale.X", "Scale.Source"}),
            "0.25 -0.25 5.25 4.75 \"target.png\" 0.1666666667 \"152.4 dpi from the file\" \n"
            "0.25 -0.25 8.25 1.75 \"target.png\" 0.1666666667 \"152.4 dpi from the file\" \n"
            "0.25 -0.25 3.25 -2.25 \"target.png\" 0.1666666667 \"152.4 dpi from the file\" \n");
}

TEST(PictureMarking, AxesOfUnequalResolutionsAreMeasuredEachAtItsOwn) {
  // --dpi 304.8,152.4: a picture pixel is 1/12 mm across and 1/6 mm down, so 1920 x 720 pixels
  // are 160 x 120 mm, shown at their true aspect at 0.25 mm a screen pixel either way.
  RunConditions conditions;
  conditions.inChild = [] {
    ShownPicture.commandLineDpiX = 304.8;
    ShownPicture.commandLineDpiY = 152.4;
  };
  ProgramRun run = RunScripted(
      WithScript(DropThenTarget("wide.png") + ExampleHits() + "esc key 32"),
      [](const std::string& dir) {
        WriteWholeFile(dir + "/grupmark.msr", kCalibration);
        Put(dir, "wide.png", EncodePng(Paper(1920, 720)));
      },
      conditions);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  // The journal's text that begins with a minus has an apostrophe before it, for spreadsheets.
  const std::string rows =
      Columns(run.File("grupmark.tsv"),
              {"Aim.X", "Aim.Y", "Point.X", "Point.Y", "Scale.X", "Scale.Y", "Scale.Source"});
  EXPECT_EQ(rows.substr(0, rows.find('\n')),
            "0.125 -0.125 2.625 2.375 0.08333333333 0.1666666667 \"'--dpi 304.8,152.4\" ");
}

TEST(PictureMarking, HitsKeepTheirPlacesOnThePictureWhenTheViewChanges) {
  // The first hit at the fit; two steps in about it (0.25 mm a screen pixel) for the second;
  // the picture moved 80 screen pixels left (Ctrl+Right) for the third, the crosshairs staying:
  // the worked example's hits, measured as where they lie. Out past the fit is refused.
  ProgramRun run =
      RunScripted(WithScript(DropThenTarget("target.png") + "type \"-\" " + Moves(10, -10) +
                             "key 77 " + "type \"++\" " + Moves(12, 12) + "key 77 " + Ext(116) +
                             " " + Moves(-100, 16) + "key 77 esc key 32"),
                  HalfMillimetrePng);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.File("session.inf"), kPlaneReport);
  EXPECT_EQ(Beeps(run), 1) << run.events;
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
            "No scale for this picture: P marks a rectangle's corners, K a known length.");
  EXPECT_EQ(Beeps(run), 1);
  EXPECT_EQ(run.File("session.inf"), kPlaneReport);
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
  EXPECT_EQ(again.File("session.inf"), kPlaneReport);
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
  EXPECT_EQ(run.File("session.inf"), kPlaneReport);
  EXPECT_EQ(ScreenRow(run.dir + "/said.png", 24).substr(0, 49),
            "The known length is not remembered: cannot be wri");
  EXPECT_NE(run.errors.find("the known length is not remembered"), std::string::npos) << run.errors;
}

TEST(PictureMarking, UndoTakesBackMarksOneAfterAnotherAndRedoPutsThemBack) {
  // Two more marks, taken back, one put back and taken back again: the worked example's group.
  // Taken back down to the first, the fourth undo beeps, and the group is marked anew.
  const std::string extra = Moves(30, 30) + "key 77 " + Moves(5, -40) + "key 77 ";
  struct Case {
    const char* undo;
    const char* redo;
    std::string after;
    int beeps;
  };
  const std::vector<Case> cases = {
      {"key 8 ", "key 25 ", extra + "U U R U ", 0},
      {"key 26 ", "key 25 ", extra + "U R U U ", 0},
      {"key 8 ", "key 25 ", "U U U U R R R ", 1},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (std::size_t i = 0; i < c.after.size(); ++i) {
      if (c.after.compare(i, 2, "U ") == 0)
        keys += c.undo, ++i;
      else if (c.after.compare(i, 2, "R ") == 0)
        keys += c.redo, ++i;
      else
        keys += c.after[i];
    }
    ProgramRun run = RunScripted(WithScript(DropThenTarget("target.png") + ExampleHits() + keys +
                                            "snap shown.png esc key 32"),
                                 HalfMillimetrePng);
    ASSERT_EQ(run.exitCode, 0) << c.after << run.errors;
    EXPECT_EQ(run.File("session.inf"), kPlaneReport) << c.after;
    EXPECT_EQ(ScreenRow(run.dir + "/shown.png", 1).substr(0, 2), "3 ") << c.after;
    EXPECT_EQ(Beeps(run), c.beeps) << c.after;
  }
}

TEST(PictureMarking, TheRecoveryFileFollowsUndoAndRedo) {
  // Killed after marks taken back and put back: the next start journals the group the undo
  // and redo left, as a run that marked only those hits does.
  ProgramRun plain = RunScripted(
      WithScript(DropThenTarget("target.png") + ExampleHits() + "esc key 32"), HalfMillimetrePng);
  ProgramRun killed =
      RunScripted(WithScript(DropThenTarget("target.png") + ExampleHits() + Moves(30, 30) +
                             "key 77 key 8 " + "key 8 key 25 key 77 key 8 signal 9"),
                  HalfMillimetrePng);
  ASSERT_EQ(killed.exitCode, -1);
  ProgramRun next = RunScripted(WithScript("key 32 " + std::string(kEndAtRange)),
                                CopiedFrom(killed, {"grupmark.msr", "grupmark.unfinished"}));
  ASSERT_EQ(next.exitCode, 0) << next.errors;
  const std::vector<std::string> points = {"Aim.X", "Aim.Y", "Point.X", "Point.Y", "Hit"};
  EXPECT_EQ(Columns(next.File("grupmark.tsv"), points),
            Columns(plain.File("grupmark.tsv"), points));
}

// P's corners from the crosshair at the screen's centre, each marked with M, then the size,
// then what comes between (a snap), then the crosshair back to the centre.
std::string Rectangle(const std::vector<std::pair<int, int>>& corners, const std::string& width,
                      const std::string& height, const std::string& between = "") {
  std::string keys = "key 112 ";
  int x = 320, y = 240;
  for (const auto& [cx, cy] : corners) {
    keys += Moves(cx - x, cy - y) + "key 77 ";
    x = cx, y = cy;
  }
  keys += "type \"" + width + "\" enter ";
  if (width != "0") keys += "type \"" + height + "\" enter ";
  return keys + between + Moves(320 - x, 240 - y);
}

TEST(PictureMarking, PMakesThePlaneOfARectangleAndRemembersIt) {
  // A rectangle 200 x 100 screen pixels of the fitted view (600 x 300 picture pixels), typed as
  // 100 x 50 mm: the file's own scale, its origin the rectangle's centre. W shows the whole
  // picture again as the fit did, so the worked example's keys give its figures; K across the
  // rectangle's width, 101 mm, then corrects the plane's scale by 1.01 and nothing else.
  const std::string p =
      Rectangle({{220, 190}, {420, 290}, {420, 190}, {220, 290}}, "100", "50") + "key 119 ";
  ProgramRun run =
      RunScripted(WithScript(DropThenTarget("target.png") + p + ExampleHits() + "key 110 key 32 " +
                             "type \"100\" enter enter key 107 " + Moves(-100, -50) + "key 77 " +
                             Moves(200, 0) + "key 77 type \"101\" enter " + Moves(-100, 50) +
                             ExampleHits() + "esc key 32"),
                  HalfMillimetrePng);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const std::string reports = run.File("session.inf");
  EXPECT_EQ(reports.substr(0, std::string(kPlaneReport).size()), kPlaneReport);
  EXPECT_NE(reports.find("Extreme Spread:           7.35;"), std::string::npos) << reports;
  EXPECT_EQ(Columns(run.File("grupmark.tsv"), {"Scale.Source"}),
            "\"rectangle 100 x 50 mm marked\" \n\"rectangle 100 x 50 mm marked\" \n"
            "\"rectangle 100 x 50 mm marked\" \n"
            "\"rectangle 100 x 50 mm marked, scale corrected by 1.0100\" \n"
            "\"rectangle 100 x 50 mm marked, scale corrected by 1.0100\" \n"
            "\"rectangle 100 x 50 mm marked, scale corrected by 1.0100\" \n");
  const std::string remembered = run.File("target.png.grupmark");
  EXPECT_NE(remembered.find("\nrectangle 100 50 mm\n"), std::string::npos) << remembered;
  EXPECT_NE(remembered.find("\nlength 101 mm\n"), std::string::npos) << remembered;
}

TEST(PictureMarking, BadCornerSetsAreRefusedWithTheirLineAndThePlaneStays) {
  struct Case {
    std::vector<std::pair<int, int>> corners;
    const char* width;
    const char* line;
  };
  const std::vector<Case> cases = {
      {{{100, 100}, {300, 100}, {500, 100}, {300, 400}}, "100", "three corners lie on a line"},
      {{{100, 100}, {500, 100}, {300, 400}, {300, 200}},
       "100",
       "the corners do not make a four-sided shape"},
      {{{100, 100}, {101, 100}, {500, 100}, {300, 400}},
       "100",
       "two corners are at the same place"},
      {{{100, 100}, {500, 100}, {500, 400}, {100, 400}}, "-210", "the rectangle has no size"},
  };
  for (const Case& c : cases) {
    ProgramRun run =
        RunScripted(WithScript(DropThenTarget("target.png") +
                               Rectangle(c.corners, c.width, "50", "snap refused.png ") +
                               ExampleHits() + "esc key 32"),
                    HalfMillimetrePng);
    ASSERT_EQ(run.exitCode, 0) << c.line << run.errors;
    EXPECT_EQ(ScreenRow(run.dir + "/refused.png", 24), std::string("No plane: ") + c.line + ".");
    EXPECT_EQ(Beeps(run), 1) << c.line;
    // Measured as before, at the file's resolution.
    EXPECT_EQ(run.File("session.inf"), kPlaneReport) << c.line;
    EXPECT_FALSE(run.HasFile("target.png.grupmark")) << c.line;
  }
}

TEST(PictureMarking, AnExactHalfRoundsAsWithoutAPicture) {
  // At 254 dpi (0.1 mm a pixel), six zoom steps in (a quarter pixel a screen pixel): two hits 5
  // screen pixels apart are 0.125 mm apart, which prints 0.13 as the ruler's figures do, not the
  // 0.12 of the arithmetic's error below the half (which the pairs from these columns have).
  for (int first : {314, 142, 320}) {
    ProgramRun run = RunScripted(
        WithScript(DropThenTarget("fine.png") + "type \"++++++\" " + Moves(first - 320, 0) +
                   "key 77 " + Moves(5, 0) + "key 77 esc key 32"),
        [](const std::string& dir) {
          WriteWholeFile(dir + "/grupmark.msr", kCalibration);
          Put(dir, "fine.png", EncodePng(Paper(1280, 960), 10000));
        });
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string report = run.File("session.inf");
    EXPECT_NE(report.find("Horizontal Spread:        0.13;"), std::string::npos) << first << report;
    EXPECT_NE(report.find("Extreme Spread:           0.13;"), std::string::npos) << first << report;
  }
}

TEST(PictureMarking, TheDescriptionSaysWhereThePlaneCameFromAndWhenTiltIsNotCorrected) {
  // A scale alone on what may be a photo (a camera's EXIF, or no resolution a scanner writes)
  // does not correct the tilt, and the title says so; a scan's, --dpi's and a plane's do not.
  struct Case {
    const char* name;
    std::vector<unsigned char> file;
    bool rememberLength;
    double dpi;
    const char* description;
  };
  JpegOptions camera;
  camera.jfif = false;
  camera.exif = MakeExif(1, 300, 2, true);
  JpegOptions phone;
  phone.densityUnit = 1;
  phone.density = 72;
  const std::vector<Case> cases = {
      {"scan.png", EncodePng(Paper(1920, 1440), 6000), false, 0,
       "scan.png - 152.4 dpi from the file"},
      {"camera.jpg", EncodeJpeg(Paper(640, 480), camera), false, 0,
       "camera.jpg - 300 dpi from the file - tilt not corrected: P or --sheet does it"},
      {"phone.jpg", EncodeJpeg(Paper(640, 480), phone), true, 0,
       "phone.jpg - marked 60 mm - tilt not corrected: P or --sheet does it"},
      {"phone.jpg", EncodeJpeg(Paper(640, 480), phone), false, 300, "phone.jpg - --dpi 300"},
  };
  for (const Case& c : cases) {
    ScratchDirectory dir;
    Put(dir.path, c.name, c.file);
    if (c.rememberLength)
      WriteWholeFile(dir.path + "/" + c.name + ".grupmark",
                     "grupmark picture scale\npicture 640 480 " + std::to_string(c.file.size()) +
                         "\nfrom 100 100\nto 220 100\nlength 60 mm\n");
    ShownPicture = ShownPictureRecord{};
    ShownPicture.commandLineDpiX = ShownPicture.commandLineDpiY = c.dpi;
    std::string reason;
    ASSERT_TRUE(OpenShownPicture(dir.path + "/" + c.name, reason)) << reason;
    EXPECT_EQ(DescribeShownPicture(), c.description);
  }
}

TEST(PictureMarking, ASheetNotFoundIsOneLineAndTheRunGoesOnWithoutIt) {
  // Plain paper filling the picture: no sheet lighter than what it lies on. The line names the
  // picture and what --sheet asked for; the file's resolution measures the group, and P is
  // there for the plane.
  RunConditions conditions;
  conditions.inChild = [] {
    ShownPicture.hasSheet = true;
    std::string reason;
    plane::ParseSheetSize("a4", ShownPicture.sheet, reason);
    if (!OpenShownPicture("target.png", reason)) std::_Exit(124);
  };
  ProgramRun run = RunScripted(WithScript("key 32 type \"100\" enter type \"Club match relay 2\" "
                                          "enter key 32 " +
                                          ExampleHits() + "esc key 32"),
                               HalfMillimetrePng, conditions);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors.rfind("grupmark: target.png: --sheet A4: ", 0), 0u) << run.errors;
  EXPECT_NE(run.errors.find("(P marks its corners)\n"), std::string::npos) << run.errors;
  EXPECT_EQ(Count(run.errors, "\n"), 1) << run.errors;
  EXPECT_EQ(run.File("session.inf"), kPlaneReport);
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
  EXPECT_EQ(run.File("session.inf"), kPlaneReport);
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
  EXPECT_EQ(run.File("session.inf"), kPlaneReport);
  EXPECT_EQ(Count(run.File("grupmark.tsv"), "\t\"target.png\"\t"), 3);
}

TEST(PictureMarking, APictureDroppedBeforeTheFirstTargetOpensForIt) {
  // Dropped on the title screen of a calibrated start: taken once the first target is set up.
  ProgramRun run = RunScripted(
      WithScript("drop \"target.png\" key 32 type \"100\" enter type \"Club match relay 2\" "
                 "enter key 32 " +
                 ExampleHits() + "esc key 32"),
      HalfMillimetrePng);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(Beeps(run), 0);
  EXPECT_EQ(run.File("session.inf"), kPlaneReport);
}

TEST(PictureMarking, AFirstStartOnAPictureAsksNoRulerQuestions) {
  // No grupmark.msr: the picture on the command line, dropped on the title screen, or dropped
  // at the measuring-system question (after a file that is no picture). Nothing is asked and
  // grupmark.msr is not written, so a start without a picture asks as ever; the unit is
  // --unit's, else the locale's.
  const auto picture = [](const std::string& dir) {
    Put(dir, "target.png", EncodePng(Paper(1920, 1440), 6000));
    WriteWholeFile(dir + "/notes.png", "a text file\n");
  };
  const std::string target = "type \"100\" enter type \"Club match relay 2\" enter key 32 ";
  struct Case {
    const char* how;
    std::string script;
    bool onCommandLine;
    const char* locale;
    int unit;  // --unit: 0 mm, 1 in, -1 not given
    const char* expectedUnit;
  };
  const std::vector<Case> cases = {
      {"command line", "key 32 " + target, true, "C", -1, "mm"},
      {"dropped on the title", "drop \"target.png\" " + target, false, "C", -1, "mm"},
      {"dropped at the question", "drop \"notes.png\" drop \"target.png\" " + target, false, "C",
       -1, "mm"},
      {"--unit in", "key 32 " + target, true, "C", 1, "in"},
      {"--unit mm", "key 32 " + target, true, "C", 0, "mm"},
  };
  for (const Case& c : cases) {
    RunConditions conditions;
    conditions.inChild = [&c] {
      setenv("LC_ALL", c.locale, 1);
      ShownPicture.hasUnit = c.unit >= 0;
      ShownPicture.unit = c.unit == 1 ? 1 : Metric;
      std::string reason;
      if (c.onCommandLine && !OpenShownPicture("target.png", reason)) std::_Exit(124);
    };
    ProgramRun run = RunScripted(
        WithScript(c.script + ExampleHits() + "snap marked.png esc key 32"), picture, conditions);
    ASSERT_EQ(run.exitCode, 0) << c.how << run.errors;
    EXPECT_FALSE(run.HasFile("grupmark.msr")) << c.how;
    EXPECT_EQ(Count(run.File("grupmark.tsv"), std::string("\t\"") + c.expectedUnit + "\"\t"), 3)
        << c.how;
    EXPECT_EQ(run.File("session.inf").find("Range: 100.00 "), 22u) << c.how;
  }
  // Without a picture, the questions as ever.
  ProgramRun plain =
      RunScripted(WithScript("key 32 type \"0\" enter type \"160\" enter type "
                             "\"120\" enter " +
                             target + ExampleHits() + "esc key 32"));
  ASSERT_EQ(plain.exitCode, 0) << plain.errors;
  EXPECT_EQ(plain.File("session.inf"), kExampleReport);
}

TEST(PictureMarking, ThePictureKeysAreTheCommandSummaryWithoutAPicture) {
  for (const std::string& key : std::vector<std::string>{
           "key 43", "key 45", "key 75", "key 76", "key 8", "key 26", "key 25", "key 80", "key 87",
           "key 42", "key 47", "key 72", "key 66", Ext(141)}) {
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
  const std::vector<std::string> added = {
      " +/-: zoom in/out (or the wheel)  W: Whole picture",
      " CTRL+arrows: move the picture (or drag it, right button)",
      " P: Plane of a rectangle: its 4 corners, its size",
      " K: Known length sets the scale",
      " L: Loupe on/off  * /: loupe stronger/weaker",
      " BACKSPACE: undo a mark  CTRL+Y: redo it"};
  for (std::size_t i = 0; i < added.size(); ++i)
    EXPECT_EQ(ScreenRow(run.dir + "/help.png", static_cast<int>(9 + i)).substr(0, added[i].size()),
              added[i]);
}
