// grupmark holes: the JSON, CSV and text it prints, the rows it gives grupmark stats, the plane
// it chooses, and the line and exit code 2 for every picture, scale and option it cannot use.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "holes/holes_command.h"
#include "picture/picture_file.h"
#include "picture/picture_scale.h"
#include "stats/journal_reader.h"
#include "tests/scratch_directory.h"
#include "tests/target_photos/target_photo.h"

namespace {

// What one run of the command leaves behind: its exit code and all it wrote to either stream.
struct CommandRun {
  int status = 0;
  std::string out, err;
};

CommandRun RunWith(const std::vector<std::string>& args) {
  CommandRun run;
  char* out = nullptr;
  char* err = nullptr;
  std::size_t outSize = 0, errSize = 0;
  // The command runs inside the test and writes to memory. The buffers and their sizes can be
  // relied on only after a flush or close, so both files are closed before the text is copied, and
  // the buffers are the caller's to free.
  std::FILE* outFile = open_memstream(&out, &outSize);
  std::FILE* errFile = open_memstream(&err, &errSize);
  run.status = holes::RunHoles(args, outFile, errFile);
  std::fclose(outFile);
  std::fclose(errFile);
  run.out.assign(out, outSize);
  run.err.assign(err, errSize);
  std::free(out);
  std::free(err);
  return run;
}

// A scan at 150 dpi and a photo at 20 degrees, each with a touching pair and two single holes.
struct Targets {
  // Declared first, so it is built before the paths that use it and destroyed after them. The
  // pictures are needed for as long as a Targets lives.
  ScratchDirectory dir;
  std::string scan, photo;
  target_photos::TargetPicture photoTarget;
  Targets() {
    target_photos::TargetDesign design = target_photos::BlankTarget();
    // The last two share hole 3: their centres are 7.45 mm apart, less than one diameter, so they
    // form the touching pair.
    design.holes = {
        {55, 60, 7.62, 1}, {12, 16, 7.62, 2}, {22, -62, 7.62, 3}, {29.4, -61.1, 7.62, 3}};
    scan = dir.path + "/scan, 1.png";
    EXPECT_TRUE(target_photos::WriteTargetPicture(target_photos::RenderScan(design, 150, 2), scan));
    target_photos::PhotoSettings settings;
    settings.width = 1600, settings.height = 1200, settings.tilt = 20;
    // Kept after the file is written, because a later test needs the true corners of the sheet.
    photoTarget = target_photos::RenderPhoto(design, settings, 4);
    photo = dir.path + "/photo.jpg";
    EXPECT_TRUE(target_photos::WriteTargetPicture(photoTarget, photo));
  }
};

Targets& Shared() {
  // Built on first use and then shared, so the pictures are rendered once. A test that puts a file
  // beside them has to take it away again.
  static Targets targets;
  return targets;
}

TEST(HolesCommand, JsonHasOneEntryAShotInTheShapeGiven) {
  const CommandRun run = RunWith({Shared().scan, "--json", "--calibre", "7.62mm"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The shape demands exactly four entries, three decimals for a place and two for a confidence.
  // The looser searches below then check where the pair lies.
  const std::regex shape(
      R"(\{"unit": "mm", "plane": "150 dpi from the file", "holes": \[)"
      R"((\{"x": -?\d+\.\d{3}, "y": -?\d+\.\d{3}, "shots": [12], "confidence": [01]\.\d\d\}(, )?){4}\]\}\n)");
  EXPECT_TRUE(std::regex_match(run.out, shape)) << run.out;
  // The pair is two entries of two shots each, with their own centres.
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\{"x": (21\.9|22\.0)\d+, "y": -6[12]\.)")))
      << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\{"x": (29\.3|29\.4)\d+, "y": -61\.)")))
      << run.out;
  std::size_t pairs = 0;
  // Moving one character past each match lets find reach the next one. There are two, because each
  // shot of the pair carries the count of its whole hole.
  for (std::size_t at = 0; (at = run.out.find("\"shots\": 2", at)) != std::string::npos; ++at)
    ++pairs;
  EXPECT_EQ(pairs, 2u);
}

TEST(HolesCommand, APhotoIsMeasuredOnTheSheetFoundOrOnTheRectangleRemembered) {
  Targets& t = Shared();
  // Inches when the sheet is given in inches.
  CommandRun run = RunWith({t.photo, "--sheet", "8.27x11.69in", "--csv", "--calibre", ".3in"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "picture,hole,x,y,unit,shots,confidence");
  // The hole at 55, 60 mm is 2.165, 2.362 in inches. The pattern leaves the last two decimals free
  // for the error of measurement.
  EXPECT_TRUE(std::regex_search(run.out, std::regex(t.photo + R"(,1,2\.16\d\d,2\.36\d\d,in,1,)")))
      << run.out;

  // Without a scale: refused with a line naming the file.
  run = RunWith({t.photo});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "grupmark holes: " + t.photo +
                         ": no scale (give --dpi N, or --sheet WxH for a photo of a sheet)\n");

  // With the sheet's corners and the calibre remembered beside it, as the window's P and B keep
  // them.
  picture::Picture picture;
  std::string reason;
  ASSERT_TRUE(picture::LoadPicture(t.photo, picture, reason)) << reason;
  picture::PictureMarks marks;
  marks.hasRectangle = true;
  for (int i = 0; i < 4; ++i)
    marks.rectangle.corners[i] = {t.photoTarget.corners[i][0], t.photoTarget.corners[i][1]};
  marks.rectangle.width = 210, marks.rectangle.height = 297;
  marks.hasCalibre = true;
  marks.calibre.millimetres = 7.62;
  ASSERT_TRUE(picture::SavePictureMarks(t.photo, picture, marks, reason)) << reason;
  // Only the path is given this time, so both the plane and the calibre must come from the marks
  // just saved.
  run = RunWith({t.photo});
  // Removed before the assertions. A failed one would leave the test with the file still beside
  // the shared photo, and later runs on that photo would find a scale there.
  std::filesystem::remove(picture::ScaleFilePath(t.photo));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.out.substr(0, run.out.find('\n')),
      t.photo + ": rectangle 210 x 297 mm marked; calibre 7.620 mm; 4 shots in 3 holes (1 split)");
}

TEST(HolesCommand, RowsForTheStatisticsReadBackAsOneGroupAPicture) {
  Targets& t = Shared();
  const CommandRun run = RunWith(
      {t.scan, t.photo, "--sheet", "a4", "--calibre", "7.62mm", "--tsv", "--distance", "100yd"});
  // The scan is refused: a scan is the sheet, so no sheet lies on anything in it.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "grupmark holes: " + t.scan + ": the sheet is cut by the picture's edge\n");
  stats::Journal journal;
  stats::ParseJournal(run.out, "holes.tsv", {}, journal);
  ASSERT_TRUE(journal.problems.empty()) << journal.problems.front().message;
  ASSERT_EQ(journal.groups.size(), 1u);
  const stats::JournalGroup& group = journal.groups.front();
  EXPECT_EQ(group.id, 1);
  EXPECT_EQ(group.hits.size(), 4u);
  EXPECT_EQ(group.distanceUnit, stats::DistanceUnit::Yard);
  // The group keeps yards as its unit but holds the distance in metres: 100 x 0.9144.
  EXPECT_NEAR(group.distance, 91.44, 1e-9);
  EXPECT_NE(run.out.find("\"" + t.photo + "\"\t7.620\n"), std::string::npos) << run.out;
}

TEST(HolesCommand, BadPicturesScalesAndOptionsGiveTheirLineAndExitCode2) {
  Targets& t = Shared();
  const std::string text = t.dir.path + "/notes.png";
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // case reads it. The name ends in .png, so it is the content that gets the file refused.
  std::ofstream(text) << "not a picture";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{t.dir.path + "/none.png"}, "grupmark holes: " + t.dir.path + "/none.png: no such file\n"},
      {{text, "--dpi", "300"}, "grupmark holes: " + text + ": not a picture\n"},
      {{t.dir.path}, "grupmark holes: " + t.dir.path + ": a directory\n"},
      {{t.scan, "--calibre", "7.62"},
       "grupmark holes: not a calibre: 7.62 (say 7.62mm or .308in)\n"},
      {{t.scan, "--calibre", "50mm"}, "grupmark holes: not a calibre: 50mm (2 to 30 mm)\n"},
      {{t.scan, "--calibre"}, "grupmark holes: --calibre needs a value\n"},
      {{t.scan, "--sheet", "210x297"},
       "grupmark holes: not a sheet size: 210x297 (say 210x297mm, 8.5x11in, a4 or letter)\n"},
      {{t.scan, "--dpi", "0"},
       "grupmark holes: --dpi needs a resolution above 0: --dpi 600 or --dpi 600,300\n"},
      {{t.scan, "--tsv"}, "grupmark holes: --tsv needs --distance (say --distance 100m)\n"},
      {{t.scan, "--unit", "cm"}, "grupmark holes: --unit is mm or in\n"},
      {{t.scan, "--fast"}, "grupmark holes: unknown option --fast\n"},
      {{"--json"}, "grupmark holes: no picture given\n"},
  };
  for (const Case& c : cases) {
    const CommandRun run = RunWith(c.args);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    // A refusal leaves standard output empty, so a program reading the JSON or the rows gets
    // nothing to misread.
    EXPECT_EQ(run.out, "") << c.err;
  }
}

TEST(HolesCommand, GrupmarkHolesRunsTheProgramOfItsOwn) {
  const std::string command = std::string(GRUPMARK_BINARY) + " holes --help > /dev/null";
  // system() returns a wait status and not the exit code, so WIFEXITED is checked before
  // WEXITSTATUS takes the code out.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // With no picture named, the exit code 2 has to come through the main program unchanged.
  const std::string refused = std::string(GRUPMARK_BINARY) + " holes 2> /dev/null";
  const int none = std::system(refused.c_str());
  ASSERT_TRUE(WIFEXITED(none));
  EXPECT_EQ(WEXITSTATUS(none), 2);
}

}  // namespace
