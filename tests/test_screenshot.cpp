// Screenshots of the in-memory screen written as PNG files and read back.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/screenshot.h"
#include "platform/machine/adapters.h"
#include "platform/machine/glyphs.h"
#include "platform/machine/video.h"
#include "tests/scratch_directory.h"

namespace {

// Writes the global screen state to PNG files in a scratch directory and reads them back, checking
// size, colour indices and palette. Tests fill Video or TextScreen, call a save function, and
// reload through LoadPngIndices or, for the palette, through libpng itself. The fixture copies
// both globals before each test and restores them afterwards, so one test's screen does not reach
// the next. Tests of SaveNextScreenshot, which takes no path, change the working directory; they
// store their results and change back before asserting on them.
class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedVideo = Video;
    savedText = TextScreen;
  }
  void TearDown() override {
    Video = savedVideo;
    TextScreen = savedText;
  }
  // Sets up an all-zero graphics screen. The mode is kept as a pointer, so the AdapterInfo must
  // live until the last save of the test.
  void Graphics(const AdapterInfo* mode, int width, int height) {
    Video.graphics = true;
    Video.mode = mode;
    Video.width = width;
    Video.height = height;
    Video.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  }
  ScratchDirectory scratch;
  // Must stay below scratch: members are initialised in the order they are declared.
  const std::string dir = scratch.path;
  VideoState savedVideo;
  TextScreenState savedText;
};

AdapterInfo ModeWithColors(int maxColor) {
  AdapterInfo info{};
  info.maxColor = maxColor;
  return info;
}

// The palette of a PNG file as 0xRRGGBB, empty when it has none.
std::vector<std::uint32_t> ReadPalette(const std::string& path) {
  std::vector<std::uint32_t> colors;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return colors;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value, so a damaged file skips the
  // reading and still reaches the cleanup.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    // The entries belong to the info struct, so they are copied out before it is destroyed.
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != 0)
      for (int i = 0; i < count; ++i)
        colors.push_back(static_cast<std::uint32_t>(palette[i].red << 16 | palette[i].green << 8 |
                                                    palette[i].blue));
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return colors;
}

// True for a directory too. access follows links, so a link whose target is gone counts as absent.
bool Exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

TEST_F(ScreenshotTest, GraphicsScreenReadsBackAsItsColourValues) {
  const AdapterInfo vga = ModeWithColors(15);
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{320, 200}}) {
    Graphics(&vga, width, height);
    // At 640 wide, i * 7 alone would repeat on each row, as 640 * 7 = 4480 is a multiple of 16;
    // the i / 640 term shifts each row by one, so mixed-up rows show.
    for (std::size_t i = 0; i < Video.pixels.size(); ++i)
      Video.pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 640) % 16);
    const std::string path = dir + "/graphics.png";
    ASSERT_TRUE(SaveScreenPng(path));
    int w = 0, h = 0;
    std::vector<std::uint8_t> indices;
    ASSERT_TRUE(LoadPngIndices(path, w, h, indices));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(indices, Video.pixels);
    EXPECT_FALSE(Exists(path + ".tmp"));
    EXPECT_EQ(ReadPalette(path), std::vector<std::uint32_t>(kPalette, kPalette + 16));
  }
}

TEST_F(ScreenshotTest, MonochromeModeHasItsOwnPalette) {
  const AdapterInfo mono = ModeWithColors(1);
  Graphics(&mono, 720, 348);
  Video.pixels[5] = 1;
  const std::string path = dir + "/mono.png";
  ASSERT_TRUE(SaveScreenPng(path));
  const std::vector<std::uint32_t> palette = ReadPalette(path);
  // The palette has 16 entries even though this mode draws with two colours; the size is asserted
  // before the entries are indexed.
  ASSERT_EQ(palette.size(), 16u);
  EXPECT_EQ(palette[0], 0x000000u);
  EXPECT_EQ(palette[1], 0xFFFFFFu);
  int w = 0, h = 0;
  std::vector<std::uint8_t> indices;
  ASSERT_TRUE(LoadPngIndices(path, w, h, indices));
  EXPECT_EQ(w, 720);
  EXPECT_EQ(indices[5], 1);
}

TEST_F(ScreenshotTest, TextScreenIsDrawnWithGlyphsAndAttributes) {
  Video.graphics = false;
  for (auto& row : TextScreen.cells)
    for (TextCell& cell : row) cell = TextCell{' ', 0x07};
  // The low four bits of an attribute are the text colour and the high ones the background: 0x1E
  // is 14 on 1.
  TextScreen.cells[0][0] = {'A', 0x1E};    // yellow on blue
  TextScreen.cells[24][79] = {' ', 0x40};  // red background, last cell
  const std::string path = dir + "/text.png";
  ASSERT_TRUE(SaveScreenPng(path));
  int w = 0, h = 0;
  std::vector<std::uint8_t> px;
  ASSERT_TRUE(LoadPngIndices(path, w, h, px));
  // 80 cells of 8 pixels by 25 of 16, without black bars; the indexing below relies on this size.
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 400);
  EXPECT_EQ(ReadPalette(path), std::vector<std::uint32_t>(kPalette, kPalette + 16));
  const std::uint8_t* glyph = GlyphRows(16, 'A');
  // The top bit of a glyph row is its leftmost pixel, so 0x80 >> x tests column x.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x)
      ASSERT_EQ(px[static_cast<std::size_t>(y * 640 + x)], (glyph[y] & (0x80 >> x)) ? 14 : 1)
          << x << "," << y;
  EXPECT_EQ(px[8], 0);                // the next cell's black background
  // Cell 79 of row 24 starts at x = 79 * 8 = 632 and y = 24 * 16 = 384.
  EXPECT_EQ(px[399 * 640 + 639], 4);  // last pixel of the last cell
  EXPECT_EQ(px[384 * 640 + 632], 4);  // first pixel of the last cell
  EXPECT_EQ(px[383 * 640 + 639], 0);  // the row above it
}

TEST_F(ScreenshotTest, FailureLeavesNoFile) {
  Video.graphics = false;
  EXPECT_FALSE(SaveScreenPng(dir + "/missing/shot.png"));
  // A directory in the way: the temporary file is written, the rename fails.
  ASSERT_EQ(mkdir((dir + "/taken.png").c_str(), 0755), 0);
  EXPECT_FALSE(SaveScreenPng(dir + "/taken.png"));
  EXPECT_FALSE(Exists(dir + "/taken.png.tmp"));
}

TEST_F(ScreenshotTest, LoadingRejectsWhatIsNotAWholePalettePng) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> indices;
  EXPECT_FALSE(LoadPngIndices(dir + "/none.png", w, h, indices));
  // The unnamed stream closes at the end of the statement, so the text is on disk before the load.
  std::ofstream(dir + "/junk.png") << "not a png at all";
  EXPECT_FALSE(LoadPngIndices(dir + "/junk.png", w, h, indices));

  Video.graphics = false;
  ASSERT_TRUE(SaveScreenPng(dir + "/whole.png"));
  std::ifstream in(dir + "/whole.png", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Half a file still has a valid signature, so the loader must notice the missing end and not
  // return a partial picture.
  std::ofstream(dir + "/cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  EXPECT_FALSE(LoadPngIndices(dir + "/cut.png", w, h, indices));
}

TEST_F(ScreenshotTest, PlantedNamesAreNeverWrittenThrough) {
  // Links planted where the screenshot or a temporary of the old fixed name would go.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::ofstream("victim") << "kept";
  // The link occupies number 1, so the screenshot has to move on to number 2 and leave the link's
  // target alone.
  const int first = symlink("victim", "grupmark-0001.png");
  const int tmp = symlink("victim", "grupmark-0002.png.tmp");
  Video.graphics = false;
  SaveNextScreenshot();
  int w = 0, h = 0;
  std::vector<std::uint8_t> indices;
  const bool second = LoadPngIndices("grupmark-0002.png", w, h, indices);
  std::ifstream in("victim");
  std::string kept;
  in >> kept;
  struct stat st;
  // lstat looks at the link itself, where stat would describe the file it points to.
  const bool stillLink = lstat("grupmark-0002.png.tmp", &st) == 0 && S_ISLNK(st.st_mode);
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_EQ(first, 0);
  ASSERT_EQ(tmp, 0);
  EXPECT_TRUE(second);
  EXPECT_EQ(kept, "kept");
  EXPECT_TRUE(stillLink);
  EXPECT_FALSE(Exists(dir + "/grupmark-0003.png"));
}

TEST_F(ScreenshotTest, PrintScreenTakesTheNextFreeNumber) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::ofstream("grupmark-0001.png") << "kept";
  std::ofstream("grupmark-0003.png") << "kept";
  Video.graphics = false;
  // The first call skips the taken 1 and writes 2; the second skips 1 to 3 and writes 4.
  SaveNextScreenshot();
  SaveNextScreenshot();
  int w = 0, h = 0;
  std::vector<std::uint8_t> indices;
  const bool second = LoadPngIndices("grupmark-0002.png", w, h, indices);
  const bool fourth = LoadPngIndices("grupmark-0004.png", w, h, indices);
  std::ifstream first("grupmark-0001.png");
  std::string kept;
  first >> kept;
  const bool fifth = Exists("grupmark-0005.png");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_TRUE(second);
  EXPECT_TRUE(fourth);
  EXPECT_EQ(kept, "kept");
  EXPECT_FALSE(fifth);
}

}  // namespace
