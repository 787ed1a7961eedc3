// The length of a picture pixel: where it comes from, how it is described, and the marked
// length remembered beside the picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "picture/picture_scale.h"
#include "tests/picture_fixtures.h"

namespace {

// A picture as LoadPicture gives it, without pixels: the scale needs only its sizes.
picture::Picture Described(int width, int height, std::int64_t fileSize, double dpiX = 0,
                           double dpiY = 0) {
  // Fields not set here keep the values a new Picture gives them. A dpi left at 0 stands for a
  // file that states no resolution.
  picture::Picture picture;
  picture.width = width;
  picture.height = height;
  picture.fileSize = fileSize;
  picture.dpiX = dpiX;
  picture.dpiY = dpiY;
  return picture;
}

// The target's ruler, 10 mm long.
picture::MarkedLength Ruler() {
  // The order in the braces is from, to, length, unit. Both ends share one y, so the pixel
  // distance is just the difference in x. The scale tests below expect 25.4 / 600 mm per pixel
  // from it, which means the ends lie about 236.22 pixels apart.
  return {{kRulerFromX, kRulerY}, {kRulerToX, kRulerY}, 10, picture::LengthUnit::Millimetre};
}

// Binary mode keeps each newline as the one byte given, which matters because the reader checks
// the text strictly. The stream is a temporary that closes at the end of the statement, so the
// whole text is in the file on return. An existing file is replaced, and a symbolic link is
// followed.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Reads up to the default-built iterator, which marks the end of the stream. A file that cannot be
// opened gives an empty string, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two independent routes to one scale: a distance in pixels divided into a known length, and a
// stored resolution. The stored route is held to a tighter tolerance (1e-15) than the marked one
// (1e-12), which also has to measure a distance.
TEST(PictureScale, TheRulerMarkedOnTheTargetAgreesWithItsResolution) {
  const picture::PictureScale marked = picture::ScaleFromMarkedLength(Ruler());
  const picture::PictureScale stored = picture::ScaleFromFile(Described(600, 400, 1, 600, 600));
  ASSERT_EQ(marked.source, picture::ScaleSource::Marked);
  ASSERT_EQ(stored.source, picture::ScaleSource::FileResolution);
  EXPECT_NEAR(marked.millimetresPerPixel, 25.4 / 600, 1e-12);
  EXPECT_NEAR(stored.millimetresPerPixel, 25.4 / 600, 1e-15);
  picture::MarkedLength inches = Ruler();
  // 10 / 25.4 in is the same 10 mm, so the expected scale does not change with the unit.
  inches.length = 10 / 25.4, inches.unit = picture::LengthUnit::Inch;
  // The ruler is turned to a slant without changing its length: 0.6 and 0.8 of the distance along
  // x and y give sqrt(0.36 + 0.64) = 1 times it. A scale taken from the x difference alone would
  // come out 1 / 0.6 times too large.
  inches.to = {kRulerFromX + (kRulerToX - kRulerFromX) * 0.6,
               kRulerY + (kRulerToX - kRulerFromX) * 0.8};
  EXPECT_NEAR(picture::ScaleFromMarkedLength(inches).millimetresPerPixel, 25.4 / 600, 1e-12);
}

// The order is marked length, then --dpi, then the file's resolution, then none. The file counts
// from 150 dpi up and with equal values on both axes. Among the lengths refused at the end, 4000
// in is 101.6 m, and the first has its ends half a pixel apart.
TEST(PictureScale, SourcesAreChosenInOrderAndOnlyTrustedResolutionsCount) {
  struct Case {
    const char* name;
    bool marked;
    double dpiOption, dpiX, dpiY;
    picture::ScaleSource source;
    double millimetresPerPixel;
    const char* description;
  };
  // A resolution gives 25.4 / dpi mm per pixel, so 300 dpi is about 0.0847. In the last row the
  // three sources would give about 0.0423 (marked), 0.0847 (--dpi) and 0.0212 (file), so the
  // number alone shows which one won. The row with -5 shows that an unusable option falls through
  // to the file instead of ending the search.
  const Case cases[] = {
      {"nothing", false, 0, 0, 0, picture::ScaleSource::None, 0, "no scale"},
      {"a screen resolution", false, 0, 72, 72, picture::ScaleSource::None, 0, "no scale"},
      {"just under the trusted", false, 0, 149.9, 149.9, picture::ScaleSource::None, 0, "no scale"},
      {"the trusted least", false, 0, 150, 150, picture::ScaleSource::FileResolution, 25.4 / 150,
       "150 dpi from the file"},
      {"a scan", false, 0, 600, 600, picture::ScaleSource::FileResolution, 25.4 / 600,
       "600 dpi from the file"},
      {"an odd scan", false, 0, 299.5, 299.5, picture::ScaleSource::FileResolution, 25.4 / 299.5,
       "299.5 dpi from the file"},
      {"pixels not square", false, 0, 600, 300, picture::ScaleSource::None, 0, "no scale"},
      {"--dpi over the file", false, 300, 600, 600, picture::ScaleSource::CommandLine, 25.4 / 300,
       "--dpi 300"},
      {"--dpi of nonsense", false, -5, 600, 600, picture::ScaleSource::FileResolution, 25.4 / 600,
       "600 dpi from the file"},
      {"a marked length over all", true, 300, 1200, 1200, picture::ScaleSource::Marked, 25.4 / 600,
       "marked 10 mm"},
  };
  for (const Case& c : cases) {
    const picture::MarkedLength ruler = Ruler();
    // A null pointer means that nothing was marked, which differs from a marked length that gives
    // no scale.
    const picture::PictureScale scale = picture::ChooseScale(
        c.marked ? &ruler : nullptr, c.dpiOption, Described(600, 400, 1, c.dpiX, c.dpiY));
    EXPECT_EQ(scale.source, c.source) << c.name;
    EXPECT_NEAR(scale.millimetresPerPixel, c.millimetresPerPixel, 1e-9) << c.name;
    EXPECT_EQ(picture::DescribeScale(scale), c.description) << c.name;
  }
  picture::MarkedLength fourInches = Ruler();
  fourInches.length = 4, fourInches.unit = picture::LengthUnit::Inch;
  EXPECT_EQ(picture::DescribeScale(picture::ScaleFromMarkedLength(fourInches)), "marked 4 in");
  // The description keeps the decimals a length needs and adds none: 12.345 stays whole, while 4
  // and 10 are shown without a point.
  picture::MarkedLength fine = Ruler();
  fine.length = 12.345;
  EXPECT_EQ(picture::DescribeScale(picture::ScaleFromMarkedLength(fine)), "marked 12.345 mm");
  // Lengths that give no scale: no distance, no length, too long, not a number.
  for (picture::MarkedLength bad :
       {picture::MarkedLength{{5, 5}, {5.5, 5}, 10, picture::LengthUnit::Millimetre},
        picture::MarkedLength{{5, 5}, {50, 5}, 0, picture::LengthUnit::Millimetre},
        picture::MarkedLength{{5, 5}, {50, 5}, 4000, picture::LengthUnit::Inch},
        picture::MarkedLength{{5, 5}, {std::nan(""), 5}, 10, picture::LengthUnit::Millimetre}})
    EXPECT_EQ(picture::ScaleFromMarkedLength(bad).source, picture::ScaleSource::None);
}

TEST(PictureScale, MarkedLengthIsRememberedBesideThePicture) {
  ScratchDirectory dir;
  const std::string picture = dir.path + "/target.jpg";
  const picture::Picture described = Described(600, 400, 12345);
  picture::MarkedLength marked = Ruler();
  // This x has more digits than a stream prints by default. Written with six digits it would come
  // back as 40.1235, and the exact comparison below would fail.
  marked.from = {40.123456789012345, 372.5};
  marked.unit = picture::LengthUnit::Inch, marked.length = 0.1;
  std::string reason;
  ASSERT_TRUE(picture::SaveMarkedLength(picture, described, marked, reason)) << reason;
  // The suffix goes after the whole file name, extension included, so target.jpg and target.png in
  // one directory have separate scale files.
  EXPECT_EQ(picture::ScaleFilePath(picture), dir.path + "/target.jpg.grupmark");
  picture::MarkedLength read;
  // The same picture description must be given as when saving, since the file records width,
  // height and file size and is ignored when they differ.
  ASSERT_TRUE(picture::LoadMarkedLength(picture, described, read));
  EXPECT_EQ(read.from.x, marked.from.x);  // exactly
  EXPECT_EQ(read.from.y, marked.from.y);
  EXPECT_EQ(read.to.x, marked.to.x);
  EXPECT_EQ(read.to.y, marked.to.y);
  EXPECT_EQ(read.length, marked.length);
  EXPECT_EQ(read.unit, picture::LengthUnit::Inch);
  // Saving again replaces it, and leaves nothing else beside the picture.
  marked.length = 0.2;
  ASSERT_TRUE(picture::SaveMarkedLength(picture, described, marked, reason)) << reason;
  ASSERT_TRUE(picture::LoadMarkedLength(picture, described, read));
  EXPECT_EQ(read.length, 0.2);
  // The picture itself is never created here, so the one entry is the scale file. A temporary file
  // left behind would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            1);
  // A length that gives no scale, or a point off the picture, is not saved.
  picture::MarkedLength outside = marked;
  // The picture is 600 pixels wide, so x = 601 lies past its right edge.
  outside.to = {601, 10};
  EXPECT_FALSE(picture::SaveMarkedLength(picture, described, outside, reason));
  picture::MarkedLength zero = marked;
  zero.length = 0;
  EXPECT_FALSE(picture::SaveMarkedLength(picture, described, zero, reason));
  // The refused saves must fail before they touch the file: the earlier 0.2 still loads.
  ASSERT_TRUE(picture::LoadMarkedLength(picture, described, read));
  EXPECT_EQ(read.length, 0.2);
}

TEST(PictureScale, WritingNeverGoesThroughAPlantedLink) {
  ScratchDirectory dir;
  const std::string picture = dir.path + "/target.png";
  const std::string victim = dir.path + "/victim";
  WriteText(victim, "keep me");
  const std::string scaleFile = picture::ScaleFilePath(picture);
  // A link where the temporary file would first go, and one in place of the scale file.
  ASSERT_EQ(symlink(victim.c_str(), (scaleFile + ".tmp").c_str()), 0);
  // Renaming onto a link replaces the link itself, whereas opening it for writing would empty the
  // file it points to.
  ASSERT_EQ(symlink(victim.c_str(), scaleFile.c_str()), 0);
  std::string reason;
  // The save has to succeed, not just refuse: a temporary name already taken must not stop it.
  ASSERT_TRUE(picture::SaveMarkedLength(picture, Described(600, 400, 99), Ruler(), reason))
      << reason;
  EXPECT_EQ(ReadText(victim), "keep me");
  struct stat status;
  // lstat looks at the entry itself. Plain stat would follow a surviving link to the victim,
  // report a regular file and hide the failure.
  ASSERT_EQ(lstat(scaleFile.c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));  // the link replaced, not followed
  picture::MarkedLength read;
  EXPECT_TRUE(picture::LoadMarkedLength(picture, Described(600, 400, 99), read));
}

TEST(PictureScale, FailedWriteSaysWhyAndLeavesNoTemporaryFile) {
  ScratchDirectory dir;
  const std::string picture = dir.path + "/sub/target.png";
  std::string reason;
  // The directory sub does not exist yet, so no file can be created in it and the system's own
  // error text ends up in the reason.
  EXPECT_FALSE(picture::SaveMarkedLength(picture, Described(600, 400, 99), Ruler(), reason));
  EXPECT_EQ(reason, "cannot be written (No such file or directory)");
  // A directory where the scale file goes: rename fails and the temporary file goes.
  std::filesystem::create_directories(dir.path + "/sub/target.png.grupmark/inside");
  EXPECT_FALSE(picture::SaveMarkedLength(picture, Described(600, 400, 99), Ruler(), reason));
  // Just the first 18 characters are compared, up to the space before the bracket, because the
  // system's text for this error is not fixed here.
  EXPECT_EQ(reason.substr(0, 18), "cannot be written ");
  // The prefix searched for ends in a dot, so it matches names that continue the scale file's
  // name, such as target.png.grupmark.tmp, but not the directory target.png.grupmark, which is
  // meant to be there.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path + "/sub"))
    EXPECT_EQ(entry.path().filename().string().rfind("target.png.grupmark.", 0), std::string::npos)
        << entry.path();
}

TEST(PictureScale, ScaleFileIsIgnoredUnlessItFitsThePictureAndReadsAsWritten) {
  ScratchDirectory dir;
  const std::string picture = dir.path + "/target.jpg";
  const picture::Picture described = Described(600, 400, 12345);
  const std::string good =
      "grupmark picture scale\npicture 600 400 12345\nfrom 40 372\nto 276.2 372\nlength 10 mm\n";
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  // Changes the first occurrence alone, in a copy of the good text. The part to replace must occur
  // in it: otherwise find gives npos and replace throws.
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each refused row departs from the good text in one place, so a wrong result points to one
  // check. With 600 400 swapped, for instance, both points would still fit a 400 by 600 picture,
  // leaving the size comparison to refuse it.
  const Case cases[] = {
      {"as written", good, true},
      {"another pixel size", replaced("600 400", "400 600"), false},
      {"another file size", replaced("12345", "12346"), false},
      {"inches", replaced("10 mm", "1 in"), true},
      {"another unit", replaced("10 mm", "10 cm"), false},
      {"a point off the picture", replaced("from 40", "from -1"), false},
      {"no length", replaced("length 10", "length 0"), false},
      {"not a number", replaced("to 276.2", "to nan"), false},
      {"a number with more after it", replaced("276.2", "276.2x"), false},
      {"a missing line", replaced("to 276.2 372\n", ""), false},
      {"a line more", good + "extra\n", false},
      {"no last newline", good.substr(0, good.size() - 1), false},
      {"another first line", replaced("grupmark", "Grupmark"), false},
      {"two spaces", replaced("from 40", "from  40"), false},
      {"empty", "", false},
      {"too long", good + std::string(5000, ' '), false},
  };
  for (const Case& c : cases) {
    WriteText(picture::ScaleFilePath(picture), c.text);
    picture::MarkedLength read;
    // A length of 0 or less is not accepted from a file, so -1 can remain only if the load did not
    // write to its output.
    read.length = -1;
    EXPECT_EQ(picture::LoadMarkedLength(picture, described, read), c.read) << c.name;
    if (!c.read) {
      EXPECT_EQ(read.length, -1) << c.name << ": left untouched";
    }
  }
  std::filesystem::remove(picture::ScaleFilePath(picture));
  picture::MarkedLength read;
  EXPECT_FALSE(picture::LoadMarkedLength(picture, described, read));  // none
}

TEST(PictureScale, ScaleFileThatIsNotAPlainFileIsRefusedWithoutBlocking) {
  ScratchDirectory dir;
  const std::string picture = dir.path + "/target.jpg";
  const std::string path = picture::ScaleFilePath(picture);
  // Opening a pipe for reading normally waits until someone opens it for writing, and nobody does
  // here.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  picture::MarkedLength read;
  // The load runs on its own thread so that the test can give up waiting. It uses the locals by
  // reference, so they must outlive it; load.get() below makes sure of that.
  auto load = std::async(std::launch::async, [&] {
    return picture::LoadMarkedLength(picture, Described(600, 400, 1), read);
  });
  if (load.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    ADD_FAILURE() << "LoadMarkedLength blocked on a pipe";
    // Opening the writing end releases a reader stuck in open, and closing it gives that reader
    // end of file. Without this, load.get() would wait forever. O_NONBLOCK makes this open fail at
    // once, instead of waiting, if no reader is there.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  // Waits for the thread to finish before the pipe is removed and its path used again.
  EXPECT_FALSE(load.get());
  std::filesystem::remove(path);
  // A directory, unlike the pipe, does not block when opened for reading, so it tests the refusal
  // itself and not the waiting.
  std::filesystem::create_directory(path);
  EXPECT_FALSE(picture::LoadMarkedLength(picture, Described(600, 400, 1), read));
}

}  // namespace

namespace {

// One file holds up to three parts in a fixed order: length, rectangle, calibre. Each may be
// absent, and the single-part save functions must carry the other parts over from the file already
// there. The steps build on each other, each starting from the file the last one left.
TEST(PictureScale, ARectangleIsRememberedWithTheLengthAndAnOldFileReadsAsBefore) {
  ScratchDirectory dir;
  const std::string picture = dir.path + "/photo.jpg";
  const picture::Picture described = Described(3000, 4000, 777);
  std::string reason;
  // A file as earlier versions wrote it: a length alone.
  WriteText(picture::ScaleFilePath(picture),
            "grupmark picture scale\npicture 3000 4000 777\nfrom 10 20\nto 110 20\nlength 25 mm\n");
  picture::PictureMarks marks;
  ASSERT_TRUE(picture::LoadPictureMarks(picture, described, marks));
  EXPECT_TRUE(marks.hasLength);
  EXPECT_FALSE(marks.hasRectangle);
  EXPECT_EQ(marks.length.length, 25);

  // The rectangle added: the length stays, and saving a length again keeps the rectangle.
  marks.hasRectangle = true;
  // Four corners as x and y, then width, height and unit. They are written in this same order on
  // the corners and rectangle lines below.
  marks.rectangle = {{{500.25, 365.5}, {2839.75, 404.125}, {2404.5, 3205}, {681, 3021.875}},
                     8.5,
                     11,
                     picture::LengthUnit::Inch};
  ASSERT_TRUE(picture::SavePictureMarks(picture, described, marks, reason)) << reason;
  EXPECT_EQ(ReadText(picture::ScaleFilePath(picture)),
            "grupmark picture scale\npicture 3000 4000 777\nfrom 10 20\nto 110 20\nlength 25 mm\n"
            "corners 500.25 365.5 2839.75 404.125 2404.5 3205 681 3021.875\nrectangle 8.5 11 in\n");
  picture::MarkedLength length = marks.length;
  length.length = 30;
  // Only a length is passed in, so the rectangle found by the next load can have come only from
  // the existing file.
  ASSERT_TRUE(picture::SaveMarkedLength(picture, described, length, reason)) << reason;
  picture::PictureMarks read;
  ASSERT_TRUE(picture::LoadPictureMarks(picture, described, read));
  EXPECT_EQ(read.length.length, 30);
  ASSERT_TRUE(read.hasRectangle);
  // 404.125 is exact in binary, so plain equality is fair.
  EXPECT_EQ(read.rectangle.corners[1].y, 404.125);
  EXPECT_EQ(read.rectangle.height, 11);
  EXPECT_EQ(read.rectangle.unit, picture::LengthUnit::Inch);

  // A rectangle alone, without a length.
  read.hasLength = false;
  ASSERT_TRUE(picture::SavePictureMarks(picture, described, read, reason)) << reason;
  picture::PictureMarks alone;
  ASSERT_TRUE(picture::LoadPictureMarks(picture, described, alone));
  EXPECT_FALSE(alone.hasLength);
  EXPECT_TRUE(alone.hasRectangle);
  picture::MarkedLength none;
  // The file is valid, yet asking for a length fails because it holds none.
  EXPECT_FALSE(picture::LoadMarkedLength(picture, described, none));

  // The calibre after them, in the unit it was given in; saving it keeps the rest, and saving
  // a length keeps it.
  ASSERT_TRUE(
      picture::SaveMarkedCalibre(picture, described, {7.8232, picture::LengthUnit::Inch}, reason))
      << reason;
  // The file has no length at this point, so this adds one after the rectangle and calibre were
  // saved. The text below still has it first: the order of the lines does not depend on the order
  // of saving.
  ASSERT_TRUE(picture::SaveMarkedLength(picture, described, length, reason)) << reason;
  // The calibre was given as 7.8232 mm with the unit inch, and 7.8232 / 25.4 = 0.308 is what the
  // file shows.
  EXPECT_EQ(ReadText(picture::ScaleFilePath(picture)),
            "grupmark picture scale\npicture 3000 4000 777\nfrom 10 20\nto 110 20\nlength 30 mm\n"
            "corners 500.25 365.5 2839.75 404.125 2404.5 3205 681 3021.875\nrectangle 8.5 11 in\n"
            "calibre 0.308 in\n");
  picture::PictureMarks all;
  ASSERT_TRUE(picture::LoadPictureMarks(picture, described, all));
  ASSERT_TRUE(all.hasCalibre && all.hasLength && all.hasRectangle);
  // Reading turns 0.308 in back into millimetres, which may differ in the last digits, hence the
  // tolerance. The 6.5 mm further down needs no conversion and is compared exactly.
  EXPECT_NEAR(all.calibre.millimetres, 7.8232, 1e-9);
  // A calibre alone is a file of its own.
  WriteText(picture::ScaleFilePath(picture),
            "grupmark picture scale\npicture 3000 4000 777\ncalibre 6.5 mm\n");
  picture::PictureMarks calibre;
  ASSERT_TRUE(picture::LoadPictureMarks(picture, described, calibre));
  EXPECT_FALSE(calibre.hasLength || calibre.hasRectangle);
  EXPECT_EQ(calibre.calibre.millimetres, 6.5);
}

TEST(PictureScale, ARectangleOrCalibreThatDoesNotReadExactlySoIsIgnored) {
  ScratchDirectory dir;
  const std::string picture = dir.path + "/photo.jpg";
  const picture::Picture described = Described(3000, 4000, 777);
  // These two lines match the picture described above, so each refusal below comes from what
  // follows them.
  const std::string head = "grupmark picture scale\npicture 3000 4000 777\n";
  const std::string corners = "corners 10 10 2000 10 2000 3000 10 3000\n";
  // One bad part makes the whole file ignored: a valid corners line is not kept when the rectangle
  // line after it is missing or wrong. In the row marked off, y = 4001 is past the height of 4000.
  for (const std::string& text : {
           head + corners,                                   // no size
           head + corners + "rectangle 210 297 cm\n",        // no such unit
           head + corners + "rectangle 0 297 mm\n",          // no width
           head + corners + "rectangle 210 297000000 mm\n",  // above 100 m
           head + "corners 10 10 2000 10 2000 3000 10 4001\nrectangle 210 297 mm\n",  // off
           head + "corners 10 10 2000 10 2000 3000\nrectangle 210 297 mm\n",  // three corners
           head + "rectangle 210 297 mm\n" + corners,                         // out of order
           head + corners + "rectangle 210 297 mm",                           // last line unended
           head + "calibre 50 mm\n",                                          // no calibre
           head + "calibre 7.62 cm\n",                                        // no such unit
           head + "calibre 7.62 mm\n" + corners + "rectangle 210 297 mm\n",   // out of order
           head,                                                              // nothing kept
       }) {
    WriteText(picture::ScaleFilePath(picture), text);
    picture::PictureMarks marks;
    EXPECT_FALSE(picture::LoadPictureMarks(picture, described, marks)) << text;
  }
  picture::PictureMarks nothing;
  std::string reason;
  // Marks with all flags unset are refused on saving, which matches the loader's refusal of a file
  // holding just the two head lines.
  EXPECT_FALSE(picture::SavePictureMarks(picture, described, nothing, reason));
}

}  // namespace
