// A large JPEG opened in two stages: its facts and the fitted view's reduced copy at once, its
// pixels meanwhile, ending as the same file read whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/picture_file.h"
#include "picture/picture_loading.h"
#include "picture/picture_render.h"
#include "picture/picture_scale.h"
#include "tests/picture_fixtures.h"

namespace {

// Wide enough that a fitted view at the usual window scale reads the quarter-size copy.
constexpr int kWide = 5200, kHigh = 1040;

TestImage MakeLargeImage(int width, int height) {
  TestImage image{width, height,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t r = static_cast<std::uint32_t>(x * 255 / width);
      const std::uint32_t g = static_cast<std::uint32_t>(y * 255 / height);
      const std::uint32_t b = ((x / 40 + y / 40) % 2) * 200;
      image.at(x, y) = r << 16 | g << 8 | b;
    }
  return image;
}

void ExpectSameFacts(const picture::Picture& a, const picture::Picture& b) {
  EXPECT_EQ(a.format, b.format);
  EXPECT_EQ(a.storedWidth, b.storedWidth);
  EXPECT_EQ(a.storedHeight, b.storedHeight);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.orientation, b.orientation);
  EXPECT_EQ(a.dpiX, b.dpiX);
  EXPECT_EQ(a.dpiY, b.dpiY);
  EXPECT_EQ(a.camera, b.camera);
  EXPECT_EQ(a.fileSize, b.fileSize);
}

// The mean and the largest difference of any channel between two copies of one size.
void CompareCopies(const picture::Picture& a, const picture::Picture& b, double& mean, int& most) {
  const std::size_t n =
      static_cast<std::size_t>(a.storedWidth) * a.storedHeight * picture::kPixelBytes;
  double sum = 0;
  most = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int d = std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
    sum += d;
    most = std::max(most, d);
  }
  mean = sum / static_cast<double>(n);
}

TEST(PictureLoading, LargeJpegShowsItsReducedCopyAtOnceAndEndsAsReadWhole) {
  ScratchDirectory dir;
  const TestImage upright = MakeLargeImage(kWide, kHigh);
  JpegOptions turned;
  turned.exif = MakeExif(6, 300, 2, true);
  JpegOptions progressive;
  progressive.progressive = true;
  struct Case {
    const char* name;
    std::vector<unsigned char> file;
  } cases[] = {
      {"baseline", EncodeJpeg(upright)},
      {"turned by EXIF 6, with a camera", EncodeJpeg(StoreForOrientation(upright, 6), turned)},
      {"progressive", EncodeJpeg(upright, progressive)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("large.jpg", c.file);
    picture::Picture whole, staged;
    std::string reason;
    ASSERT_TRUE(picture::LoadPicture(path, whole, reason)) << reason;
    picture::PictureLevels levels;
    ASSERT_TRUE(picture::StartLoadingPicture(path, staged, levels, reason)) << reason;
    ExpectSameFacts(staged, whole);
    // The quarter-size copy is there before the pixels are awaited, near the box filter's.
    ASSERT_EQ(levels.reduced.size() > 1 ? levels.reduced[1].pixels != nullptr : false, true);
    const picture::Picture& copy = levels.reduced[1];
    EXPECT_EQ(copy.storedWidth, (whole.storedWidth + 3) / 4);
    EXPECT_EQ(copy.storedHeight, (whole.storedHeight + 3) / 4);
    EXPECT_EQ(copy.width, (whole.width + 3) / 4);
    EXPECT_EQ(copy.orientation, whole.orientation);
    picture::PictureLevels boxed;
    const picture::Picture& box = picture::PictureLevel(whole, boxed, 2);
    double mean = 0;
    int most = 0;
    CompareCopies(copy, box, mean, most);
    EXPECT_LT(mean, 3.0);
    EXPECT_LT(most, 100);  // the checks' edges, which the scaled decode rings at
    // The copies the view reads from then on are those of the picture loading.
    EXPECT_EQ(&picture::PictureLevel(staged, levels, 2), &copy);
    picture::AwaitPixels(staged);
    const std::size_t n = static_cast<std::size_t>(whole.storedWidth) * whole.storedHeight;
    EXPECT_EQ(std::memcmp(staged.pixels.get(), whole.pixels.get(), n * picture::kPixelBytes), 0);
    EXPECT_EQ(&picture::PictureLevel(staged, levels, 2), &copy);
  }
}

std::atomic<int> NearlyInCalls{0};
void CountNearlyIn() {
  ++NearlyInCalls;
}

// The fitted view reads the copy while the pixels come, not waiting for them; once they are
// nearly in (the hook told once, on the loading thread) the copy goes, and the fitted view
// reads the picture itself, making no copy again.
TEST(PictureLoading, FirstViewCopyGoesOnceThePixelsAreNearlyIn) {
  ScratchDirectory dir;
  const std::string path = dir.Write("large.jpg", EncodeJpeg(MakeLargeImage(kWide, kHigh)));
  picture::Picture whole, staged;
  std::string reason;
  ASSERT_TRUE(picture::LoadPicture(path, whole, reason)) << reason;
  NearlyInCalls = 0;
  picture::SetPixelsNearlyInHook(CountNearlyIn);
  picture::PictureLevels levels;
  ASSERT_TRUE(picture::StartLoadingPicture(path, staged, levels, reason)) << reason;
  const picture::PictureView fit = picture::FitView(staged.width, staged.height);
  const int scale = picture::kUsualWindowScale;
  const int width = picture::kScreenWidth * scale, height = picture::kScreenHeight * scale;
  std::vector<std::uint32_t> first(static_cast<std::size_t>(width) * height);
  std::vector<std::uint32_t> later(first.size()), plain(first.size());
  const auto buffer = [&](std::vector<std::uint32_t>& pixels) {
    return picture::PixelBuffer{pixels.data(), width, height, width * 4};
  };
  const picture::WindowRect all{0, 0, width, height};
  picture::RenderView(staged, levels, fit, scale, buffer(first), all);
  EXPECT_TRUE(picture::PixelsComing(staged));  // drawn from the copy, not waited for
  for (int i = 0; i < 2000 && !picture::PixelsNearlyIn(staged); ++i) usleep(5000);
  ASSERT_TRUE(picture::PixelsNearlyIn(staged));
  EXPECT_EQ(NearlyInCalls.load(), 1);
  // A view through a plane keeps what its tiles read.
  const double tilted[9] = {1, 0.2, 0, 0.1, 1, 0, 0.0001, 0.0002, 1};
  picture::PictureView plane = fit;
  ASSERT_TRUE(picture::MakeView(tilted, {0, 0, kWide, kHigh}, 0.01, plane));
  picture::LetGoOfUnreadCopies(staged, levels, plane, scale);
  EXPECT_NE(levels.reduced[1].pixels, nullptr);
  picture::LetGoOfUnreadCopies(staged, levels, fit, scale);
  for (const picture::Picture& copy : levels.reduced) EXPECT_EQ(copy.pixels, nullptr);
  picture::RenderView(staged, levels, fit, scale, buffer(later), all);
  for (const picture::Picture& copy : levels.reduced) EXPECT_EQ(copy.pixels, nullptr);
  picture::RenderView(whole, fit, scale, buffer(plain), all);
  EXPECT_EQ(later, plain);
  // The copy's view and the picture's differ by the scaled decode's rounding alone.
  double sum = 0;
  for (std::size_t i = 0; i < first.size(); ++i)
    for (int shift : {0, 8, 16})
      sum += std::abs(static_cast<int>(first[i] >> shift & 255) -
                      static_cast<int>(plain[i] >> shift & 255));
  EXPECT_LT(sum / (3.0 * static_cast<double>(first.size())), 3.0);
  picture::SetPixelsNearlyInHook(nullptr);
}

// Through the plane of a rectangle remembered beside the picture, the first view steps fewer
// picture pixels a window pixel than fitted as it is: the half-size copy comes at once.
TEST(PictureLoading, RememberedRectangleBringsTheCopyItsViewReads) {
  ScratchDirectory dir;
  const std::string path = dir.Write("sheet.jpg", EncodeJpeg(MakeLargeImage(kWide, kHigh)));
  picture::Picture whole;
  std::string reason;
  ASSERT_TRUE(picture::LoadPicture(path, whole, reason)) << reason;
  picture::PictureMarks marks;
  marks.hasRectangle = true;
  marks.rectangle.corners[0] = {1000, 100};
  marks.rectangle.corners[1] = {4000, 120};
  marks.rectangle.corners[2] = {4100, 900};
  marks.rectangle.corners[3] = {900, 950};
  marks.rectangle.width = 297;
  marks.rectangle.height = 210;
  ASSERT_TRUE(picture::SavePictureMarks(path, whole, marks, reason)) << reason;
  picture::Picture staged;
  picture::PictureLevels levels;
  ASSERT_TRUE(picture::StartLoadingPicture(path, staged, levels, reason)) << reason;
  ASSERT_GT(levels.reduced.size(), 1u);
  EXPECT_EQ(levels.reduced[0].storedWidth, kWide / 2);
  EXPECT_EQ(levels.reduced[1].pixels, nullptr);
  picture::AwaitPixels(staged);
  EXPECT_EQ(std::memcmp(staged.pixels.get(), whole.pixels.get(),
                        static_cast<std::size_t>(kWide) * kHigh * picture::kPixelBytes),
            0);
}

TEST(PictureLoading, OtherPicturesAreReadWhole) {
  ScratchDirectory dir;
  const TestImage target = MakeTarget();
  const TestImage large = MakeLargeImage(kWide, kHigh);
  // Turned half a turn, the stored rows run backwards: with a side that 4 does not divide, the
  // scaled decode's blocks would not fall where the view's copies have theirs.
  JpegOptions halfTurn;
  halfTurn.exif = MakeExif(3);
  struct Case {
    const char* name;
    std::vector<unsigned char> file;
  } cases[] = {
      {"small JPEG", EncodeJpeg(target)},
      {"large PNG", EncodePng(large)},
      {"large JPEG turned by EXIF 3, 5202 wide",
       EncodeJpeg(StoreForOrientation(MakeLargeImage(kWide + 2, kHigh), 3), halfTurn)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("picture", c.file);
    picture::Picture whole, staged;
    picture::PictureLevels levels;
    std::string reason;
    ASSERT_TRUE(picture::LoadPicture(path, whole, reason)) << reason;
    ASSERT_TRUE(picture::StartLoadingPicture(path, staged, levels, reason)) << reason;
    ExpectSameFacts(staged, whole);
    for (const picture::Picture& copy : levels.reduced) EXPECT_EQ(copy.pixels, nullptr);
    const std::size_t n = static_cast<std::size_t>(whole.storedWidth) * whole.storedHeight;
    EXPECT_EQ(std::memcmp(staged.pixels.get(), whole.pixels.get(), n * picture::kPixelBytes), 0);
  }
}

TEST(PictureLoading, DamagedLargeJpegFailsBeforeAnythingIsKept) {
  ScratchDirectory dir;
  std::vector<unsigned char> file = EncodeJpeg(MakeLargeImage(kWide, kHigh));
  file.resize(file.size() * 2 / 3);
  const std::string path = dir.Write("cut.jpg", file);
  picture::Picture whole, staged;
  picture::PictureLevels levels;
  std::string expected, reason;
  EXPECT_FALSE(picture::LoadPicture(path, whole, expected));
  EXPECT_FALSE(picture::StartLoadingPicture(path, staged, levels, reason));
  EXPECT_EQ(reason, expected);
  EXPECT_EQ(staged.pixels, nullptr);
  EXPECT_EQ(staged.width, 0);
}

// The picture loading goes while another is read into it, or the same is opened again: the
// load stops first (a sanitizer build sees any write after its buffer is let go).
TEST(PictureLoading, PictureReadAgainWhileItsPixelsComeStopsTheirLoad) {
  ScratchDirectory dir;
  const std::string large = dir.Write("large.jpg", EncodeJpeg(MakeLargeImage(kWide, kHigh)));
  const std::string small = dir.Write("small.png", EncodePng(MakeTarget()));
  picture::Picture shown, expected;
  picture::PictureLevels levels;
  std::string reason;
  ASSERT_TRUE(picture::LoadPicture(small, expected, reason));
  ASSERT_TRUE(picture::StartLoadingPicture(large, shown, levels, reason));
  ASSERT_TRUE(picture::LoadPicture(small, shown, reason));
  EXPECT_EQ(
      std::memcmp(shown.pixels.get(), expected.pixels.get(),
                  static_cast<std::size_t>(kTargetWidth) * kTargetHeight * picture::kPixelBytes),
      0);
  ASSERT_TRUE(picture::StartLoadingPicture(large, shown, levels, reason));
  ASSERT_TRUE(picture::StartLoadingPicture(large, shown, levels, reason));
  picture::AwaitPixels(shown);
  EXPECT_EQ(shown.width, kWide);
}

}  // namespace
