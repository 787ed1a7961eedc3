// Draws Grupmark's icon, a target face with its rings under red crosshairs, as PNG files.
// Usage: make_icon DIRECTORY SIZE...   writes DIRECTORY/grupmark-SIZE.png for each size
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Colour {
  double r, g, b, a;
};

constexpr Colour kClear{0, 0, 0, 0};
constexpr Colour kPaper{0.96, 0.94, 0.86, 1};
constexpr Colour kBlack{0.08, 0.08, 0.08, 1};
constexpr Colour kRed{0.88, 0.08, 0.06, 1};

constexpr double kOuter = 0.94;                    // the target face's radius
constexpr double kRings[] = {0.76, 0.58};          // black lines between the edge and the bull
constexpr double kBull = 0.40, kInnerRing = 0.20;  // the black bull and the white ring in it

// The colour at (x, y), both from -1 to 1 with the centre at 0; line is a line's half width.
// A small icon has only the edge and the bull: finer rings would blur into grey.
Colour ColourAt(double x, double y, double line, bool small) {
  Colour colour = kClear;
  const double radius = std::hypot(x, y);
  if (radius <= kOuter + line) colour = kPaper;
  if (std::fabs(radius - kOuter) <= line) colour = kBlack;
  if (!small)
    for (double ring : kRings)
      if (std::fabs(radius - ring) <= line) colour = kBlack;
  const double bull = small ? 0.5 : kBull;
  if (radius <= bull) colour = !small && std::fabs(radius - kInnerRing) <= line ? kPaper : kBlack;
  // The crosshairs, with a gap where they cross, as on the screen.
  const double gap = 3 * line;
  if ((std::fabs(y) <= line && std::fabs(x) > gap) || (std::fabs(x) <= line && std::fabs(y) > gap))
    colour = kRed;
  return colour;
}

std::uint8_t Channel(double value) {
  const double clamped = std::clamp(value, 0.0, 1.0);
  return static_cast<std::uint8_t>(std::lround(clamped * 255));
}

// RGBA rows of the icon at size x size, each pixel the mean of 8 x 8 samples.
std::vector<std::uint8_t> Draw(int size) {
  const int samples = 8;
  const double pixel = 2.0 / size;
  const double line = std::max(0.6 * pixel, 0.022);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < samples; ++sy)
        for (int sx = 0; sx < samples; ++sx) {
          const double x = -1 + (px + (sx + 0.5) / samples) * pixel;
          const double y = -1 + (py + (sy + 0.5) / samples) * pixel;
          const Colour c = ColourAt(x, y, line, size < 40);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      const double n = samples * samples;
      out[0] = Channel(a > 0 ? r / a : 0);
      out[1] = Channel(a > 0 ? g / a : 0);
      out[2] = Channel(a > 0 ? b / a : 0);
      out[3] = Channel(a / n);
    }
  return rgba;
}

bool WritePng(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  volatile bool written = false;  // read after a longjmp from libpng
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
      png_write_row(png, &rgba[static_cast<std::size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icon DIRECTORY SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 8 || size > 1024) {
      std::fprintf(stderr, "make_icon: not a size: %s\n", argv[i]);
      return 2;
    }
    const std::string path = std::string(argv[1]) + "/grupmark-" + argv[i] + ".png";
    if (!WritePng(path, static_cast<int>(size), Draw(static_cast<int>(size)))) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
