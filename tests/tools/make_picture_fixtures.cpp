// Writes the pictures of the window tests: a 100 x 75 mm target (a black aiming mark, rings,
// a 50 mm ruler and five holes at known places) as a scan (PNG, 600 dpi stored), as the same
// scan stored turned with an EXIF orientation (JPEG, no resolution), and as a phone photo
// (JPEG, 72 dpi stored). Prints, in picture pixels as the user sees each picture:
//   picture NAME WIDTH HEIGHT PIXELS_PER_MM
//   aim X Y | hole X Y | ruler X1 Y1 X2 Y2
// Usage: make_picture_fixtures DIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/picture_fixtures.h"

namespace {

constexpr double kWidthMm = 100, kHeightMm = 75;
constexpr double kAimX = 50, kAimY = 37.5;
constexpr double kHoles[5][2] = {
    {46.0, 33.0}, {55.5, 36.0}, {49.0, 44.5}, {58.0, 30.5}, {43.5, 40.0}};
constexpr double kHoleRadius = 2.8;  // a .22 hole
constexpr double kRulerY = 70, kRulerFrom = 10, kRulerTo = 60;

// A little grain, the same at every run.
std::uint32_t Grain(int x, int y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return (h >> 24) % 9;
}

std::uint32_t Grey(int level) {
  const auto v = static_cast<std::uint32_t>(std::clamp(level, 0, 255));
  return v << 16 | v << 8 | v;
}

TestImage DrawTarget(double pixelsPerMm) {
  TestImage image;
  image.width = static_cast<int>(std::lround(kWidthMm * pixelsPerMm));
  image.height = static_cast<int>(std::lround(kHeightMm * pixelsPerMm));
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double mx = (x + 0.5) / pixelsPerMm, my = (y + 0.5) / pixelsPerMm;
      const double d = std::hypot(mx - kAimX, my - kAimY);
      bool black = d < 10;
      for (double ring = 5; ring <= 25; ring += 5) black = black != (std::fabs(d - ring) < 0.25);
      // The ruler: a bar with a tick every millimetre, longer every 5 and 10.
      if (mx >= kRulerFrom && mx <= kRulerTo && my >= kRulerY && my < kRulerY + 0.6) black = true;
      const double tick = mx - kRulerFrom;
      const double mm = std::round(tick);
      if (mm >= 0 && mm <= kRulerTo - kRulerFrom && std::fabs(tick - mm) < 0.12) {
        const double length =
            static_cast<int>(mm) % 10 == 0 ? 3 : (static_cast<int>(mm) % 5 == 0 ? 2 : 1.2);
        if (my < kRulerY && my > kRulerY - length) black = true;
      }
      int level = black ? 24 : 238;
      for (const auto& hole : kHoles) {
        const double h = std::hypot(mx - hole[0], my - hole[1]);
        if (h < kHoleRadius)
          level = black ? 150 : 70;  // paper shows through the black
        else if (h < kHoleRadius + 0.35)
          level = black ? 60 : 120;  // the torn edge
      }
      image.at(x, y) = Grey(level + static_cast<int>(Grain(x, y)) - 4);
    }
  }
  return image;
}

void Write(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "make_picture_fixtures: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

void Describe(const char* name, const TestImage& image, double pixelsPerMm) {
  std::printf("picture %s %d %d %.6f\n", name, image.width, image.height, pixelsPerMm);
  std::printf("aim %.3f %.3f\n", kAimX * pixelsPerMm, kAimY * pixelsPerMm);
  for (const auto& hole : kHoles)
    std::printf("hole %.3f %.3f\n", hole[0] * pixelsPerMm, hole[1] * pixelsPerMm);
  std::printf("ruler %.3f %.3f %.3f %.3f\n", kRulerFrom * pixelsPerMm, kRulerY * pixelsPerMm,
              kRulerTo * pixelsPerMm, kRulerY * pixelsPerMm);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_picture_fixtures DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const double scanDensity = 600 / 25.4;  // 600 dpi
  const TestImage scan = DrawTarget(scanDensity);
  Write(dir + "/scan.png", EncodePng(scan, 23622));
  Describe("scan.png", scan, scanDensity);

  JpegOptions turned;
  turned.exif = MakeExif(6);
  Write(dir + "/turned.jpg", EncodeJpeg(StoreForOrientation(scan, 6), turned));
  Describe("turned.jpg", scan, scanDensity);

  const double photoDensity = 16;
  const TestImage photo = DrawTarget(photoDensity);
  JpegOptions phone;
  phone.densityUnit = 1;
  phone.density = 72;
  Write(dir + "/photo.jpg", EncodeJpeg(photo, phone));
  Describe("photo.jpg", photo, photoDensity);
  return 0;
}
