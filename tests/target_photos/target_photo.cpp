/*
 * Draws synthetic pictures of shot targets whose hole positions are known exactly. A design in
 * sheet millimetres, origin at the sheet's centre and y upwards, becomes a Scene that gives the
 * colour at a plane point. Paint samples it through a picture-to-plane map: a plain scale for a
 * scan, an inverted camera projection for a photo. The sheet's corners go the other way, into
 * pixels, and are written as JSON beside the encoded picture. Randomness is hashed from the seed
 * and coordinates, so the pixels don't depend on the number of threads or their timing.
 */
#include "tests/target_photos/target_photo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <thread>

namespace target_photos {

namespace {

constexpr double kPi = std::numbers::pi;

// Components run from 0 to 1 until Paint scales them by 255: paper red, 0.96, becomes 245 in full
// light before noise.
struct Colour {
  double r = 0, g = 0, b = 0;
};

constexpr Colour kPaperColour{0.96, 0.955, 0.94};
constexpr Colour kInkColour{0.05, 0.05, 0.06};
constexpr Colour kTableColour{0.50, 0.36, 0.24};
constexpr Colour kCardColour{0.44, 0.44, 0.46};

Colour Scaled(Colour c, double k) {
  return {c.r * k, c.g * k, c.b * k};
}

// The SplitMix64 step. The added constant keeps an input of 0 from giving 0, and the unsigned
// products wrap by definition.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Uniform in [0, 1) from three integers.
double Hash(std::uint64_t seed, std::int64_t a, std::int64_t b) {
  // The nested calls make the order of a and b count, so (1, 2) and (2, 1) give unrelated values.
  const std::uint64_t h = Mix(seed ^ Mix(static_cast<std::uint64_t>(a) * 0x100000001B3ull ^
                                         Mix(static_cast<std::uint64_t>(b))));
  // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never rounds up
  // to 1.
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// Smooth noise in [0, 1) on a grid of `cell` millimetres.
double ValueNoise(std::uint64_t seed, double x, double y, double cell) {
  const double fx = x / cell, fy = y / cell;
  // floor, unlike a cast, keeps the cells even across zero: x = -3 with cell 2 gives ix = -2 and
  // tx = 0.5.
  const double ix = std::floor(fx), iy = std::floor(fy);
  const double tx = fx - ix, ty = fy - iy;
  const auto at = [&](double dx, double dy) {
    return Hash(seed, static_cast<std::int64_t>(ix + dx), static_cast<std::int64_t>(iy + dy));
  };
  // These weights are flat at both ends of a cell, which hides the grid lines: tx = 0.25 gives
  // 0.156.
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
  const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

// A hole's torn shape, drawn once from the seed.
struct HoleShape {
  double x = 0, y = 0, radius = 0;
  double harmonic[6] = {}, phase[6] = {};  // orders 2..7
  // Depth is the share of the radius by which a flap of paper narrows the hole at its angle.
  double flapAngle[2] = {}, flapDepth[2] = {};
  // The width is in millimetres outward from the torn edge; the darkness is the largest share of
  // light lost there. ShapeHole replaces these defaults.
  double wipeWidth = 0.45, wipeDarkness = 0.45, wipePhase = 0;
  double reach = 0;  // no part of the hole or its wipe ring lies farther from its centre
};

// The last argument of Hash serves as a stream number, so each property draws its own values from
// one seed.
HoleShape ShapeHole(const TargetHole& hole, std::uint64_t seed) {
  HoleShape shape;
  shape.x = hole.x, shape.y = hole.y, shape.radius = hole.diameter / 2;
  for (int k = 0; k < 6; ++k) {
    // Amplitudes stay within 0.0175 of the radius. The orders start at 2 because order 1 would
    // mostly shift the hole off its true centre, not roughen it.
    shape.harmonic[k] = (Hash(seed, k, 1) - 0.5) * 0.035;
    shape.phase[k] = Hash(seed, k, 2) * 2 * kPi;
  }
  for (int f = 0; f < 2; ++f) {
    shape.flapAngle[f] = Hash(seed, f, 3) * 2 * kPi;
    shape.flapDepth[f] = 0.06 + 0.1 * Hash(seed, f, 4);
  }
  shape.wipeWidth = 0.3 + 0.3 * Hash(seed, 5, 5);
  shape.wipeDarkness = 0.35 + 0.2 * Hash(seed, 6, 6);
  shape.wipePhase = Hash(seed, 7, 7) * 2 * kPi;
  // Six harmonics add at most 0.105 of the radius and flaps only take away, so 1.12 bounds the
  // torn edge. A radius of 3 with a wipe of 0.5 gives a reach of 3.96. Larger amplitudes need a
  // larger factor, or SceneAt and the cell lists would cut the hole off.
  shape.reach = shape.radius * 1.12 + shape.wipeWidth + 0.1;
  return shape;
}

double TornRadius(const HoleShape& shape, double angle) {
  double r = 1;
  for (int k = 0; k < 6; ++k) r += shape.harmonic[k] * std::cos((k + 2) * angle + shape.phase[k]);
  for (int f = 0; f < 2; ++f) {
    // remainder folds the difference into -pi to pi, so a flap near the angle where atan2 jumps
    // stays in one piece.
    double d = std::remainder(angle - shape.flapAngle[f], 2 * kPi);
    // A flap is a triangular notch, deepest at its own angle and gone 0.28 radians to either side.
    d = std::fabs(d) / 0.28;
    if (d < 1) r -= shape.flapDepth[f] * (1 - d);
  }
  return r * shape.radius;
}

struct Scene {
  TargetDesign design;
  std::vector<HoleShape> holes;
  // Holes by cells of kCell millimetres over the sheet.
  static constexpr double kCell = 5;
  int cellsX = 0, cellsY = 0;
  // Row by row, each cell lists the indices in holes of the holes whose reach may touch it, so
  // SceneAt has to look into one cell only.
  std::vector<std::vector<int>> cells;
  bool photo = false;
  std::uint64_t seed = 1;
};

Scene MakeScene(const TargetDesign& design, bool photo, std::uint64_t seed) {
  Scene scene;
  scene.design = design;
  scene.photo = photo;
  scene.seed = seed;
  // A seed for each hole gives every hole its own shape, and appending a hole to the design leaves
  // the earlier shapes as they were.
  for (std::size_t i = 0; i < design.holes.size(); ++i)
    scene.holes.push_back(ShapeHole(design.holes[i], Mix(seed + 1000 + i)));
  // The extra column takes points on the far edge: a sheet 210 wide has 42 cells of 5, but x = 105
  // falls into index 42.
  scene.cellsX = static_cast<int>(std::ceil(design.sheetWidth / Scene::kCell)) + 1;
  scene.cellsY = static_cast<int>(std::ceil(design.sheetHeight / Scene::kCell)) + 1;
  scene.cells.resize(static_cast<std::size_t>(scene.cellsX) * scene.cellsY);
  for (std::size_t i = 0; i < scene.holes.size(); ++i) {
    const HoleShape& h = scene.holes[i];
    const int x0 =
        static_cast<int>(std::floor((h.x - h.reach + design.sheetWidth / 2) / Scene::kCell));
    const int x1 =
        static_cast<int>(std::floor((h.x + h.reach + design.sheetWidth / 2) / Scene::kCell));
    const int y0 =
        static_cast<int>(std::floor((h.y - h.reach + design.sheetHeight / 2) / Scene::kCell));
    const int y1 =
        static_cast<int>(std::floor((h.y + h.reach + design.sheetHeight / 2) / Scene::kCell));
    // Clamping to the grid handles holes that overhang the sheet; one wholly outside it enters no
    // cell.
    for (int cy = std::max(0, y0); cy <= std::min(scene.cellsY - 1, y1); ++cy)
      for (int cx = std::max(0, x0); cx <= std::min(scene.cellsX - 1, x1); ++cx)
        scene.cells[static_cast<std::size_t>(cy) * scene.cellsX + cx].push_back(
            static_cast<int>(i));
  }
  return scene;
}

// What shows through a hole and around the sheet: a wooden table in a photo, a grey card
// behind a scan.
Colour Backing(const Scene& scene, double x, double y) {
  if (!scene.photo) return Scaled(kCardColour, 0.94 + 0.12 * ValueNoise(scene.seed, x, y, 2));
  // Stripes 2.3 mm apart in x, bent by two slow waves along y. With the noise added, the
  // brightness factor below stays between 0.76 and 1.16.
  const double grain =
      std::sin(2 * kPi * (x / 2.3 + 0.9 * std::sin(y / 41) + 0.25 * std::sin(y / 9)));
  const double k = 0.86 + 0.1 * grain + 0.2 * ValueNoise(scene.seed + 7, x, y, 6);
  return Scaled(kTableColour, k);
}

// Layers are settled from the outside in: beyond the sheet, then the print, then the holes and
// their wipe rings. Beyond a scanned sheet there is plain paper colour, though the holes in it
// show the card.
Colour SceneAt(const Scene& scene, double x, double y) {
  const TargetDesign& d = scene.design;
  if (std::fabs(x) > d.sheetWidth / 2 || std::fabs(y) > d.sheetHeight / 2) {
    if (scene.photo) return Backing(scene, x, y);
    return kPaperColour;
  }
  const double r = std::hypot(x, y);
  const double markRadius = d.markDiameter / 2;
  const bool onMark = r < markRadius;
  Colour c = onMark ? kInkColour : kPaperColour;
  // A ring line takes the colour opposite to its ground, so rings inside the mark come out light.
  for (double ring : d.ringDiameters)
    if (std::fabs(r - ring / 2) < d.lineWidth / 2) c = onMark ? kPaperColour : kInkColour;
  const int cx = static_cast<int>((x + d.sheetWidth / 2) / Scene::kCell);
  const int cy = static_cast<int>((y + d.sheetHeight / 2) / Scene::kCell);
  if (cx < 0 || cy < 0 || cx >= scene.cellsX || cy >= scene.cellsY) return c;
  // The strongest wipe wins rather than the product, so overlapping rings don't darken the paper
  // twice.
  double wiped = 1;
  for (int index : scene.cells[static_cast<std::size_t>(cy) * scene.cellsX + cx]) {
    const HoleShape& h = scene.holes[static_cast<std::size_t>(index)];
    const double dx = x - h.x, dy = y - h.y;
    const double distance = std::hypot(dx, dy);
    if (distance > h.reach) continue;
    const double angle = std::atan2(dy, dx);
    const double torn = TornRadius(h, angle);
    // Returning at once lets a hole override the wipe ring of a neighbour, whichever of the two is
    // listed first.
    if (distance < torn) return Backing(scene, x, y);
    const double t = (distance - torn) / h.wipeWidth;
    if (t < 1) {
      const double patchy = 0.75 + 0.25 * std::cos(3 * angle + h.wipePhase);
      // The darkening fades linearly outwards: darkness 0.4, patchy 1 and t = 0.25 leave 1 - 0.4 *
      // 0.75 = 0.7 of the light.
      wiped = std::min(wiped, 1 - h.wipeDarkness * patchy * (1 - t));
    }
  }
  return Scaled(c, wiped);
}

// Gaussian-like noise of standard deviation 1 from four uniforms.
double Noise(std::uint64_t seed, int x, int y) {
  double sum = 0;
  for (int k = 0; k < 4; ++k) sum += Hash(seed + static_cast<std::uint64_t>(k), x, y);
  // Four uniforms have mean 2 and variance 4/12, so the factor sqrt(3) brings the deviation to 1.
  // No value lies beyond about 3.46.
  return (sum - 2) * std::sqrt(3.0);
}

// The clamp must come before the cast, since converting a double outside the range of the type is
// undefined.
std::uint8_t Level(double value) {
  const double v = std::round(value);
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Fills image: each pixel the mean of 2 x 2 samples of the scene, at the plane points that
// toPlane gives for picture points, times the light there, plus noise.
template <typename ToPlane, typename Light>
void Paint(const Scene& scene, TestImage& image, ToPlane toPlane, Light light, double noise) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp then still leaves one
  // worker.
  const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Each worker takes every threads-th row, so no two write the same pixel and busy regions
      // are shared out. The scene is only read; toPlane and light must bear being called from
      // several threads.
      for (int y = t; y < image.height; y += threads) {
        for (int x = 0; x < image.width; ++x) {
          Colour sum;
          for (int s = 0; s < 4; ++s) {
            double px, py;
            // The samples sit at 0.25 and 0.75 of the pixel in each direction: bit 0 of s picks x,
            // bit 1 picks y.
            toPlane(x + 0.25 + 0.5 * (s & 1), y + 0.25 + 0.5 * (s >> 1), px, py);
            const Colour c = SceneAt(scene, px, py);
            sum.r += c.r, sum.g += c.g, sum.b += c.b;
          }
          const double k = 255 * light(x + 0.5, y + 0.5) / 4;
          // One value serves all three channels, so the noise is grey, and it is added after the
          // light, equally strong in shade.
          const double n = noise * Noise(scene.seed * 31, x, y);
          image.at(x, y) = static_cast<std::uint32_t>(Level(sum.r * k + n)) << 16 |
                           static_cast<std::uint32_t>(Level(sum.g * k + n)) << 8 |
                           Level(sum.b * k + n);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

using Matrix = std::array<double, 9>;

// Matrices are stored row by row and act on column vectors, so the product applies b first and
// then a.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
  return m;
}

// Divides the adjugate by the determinant, which must not be 0. For a camera map that holds while
// the camera is off the sheet's plane.
Matrix Invert(const Matrix& m) {
  const double c0 = m[4] * m[8] - m[5] * m[7], c1 = m[5] * m[6] - m[3] * m[8],
               c2 = m[3] * m[7] - m[4] * m[6];
  const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
  return {c0 / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
          c1 / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
          c2 / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
}

// The division by w makes this a perspective map; it also cancels any common scale of the matrix,
// so an inverse needs no normalising.
void Apply(const Matrix& m, double x, double y, double& ox, double& oy) {
  const double w = m[6] * x + m[7] * y + m[8];
  ox = (m[0] * x + m[1] * y + m[2]) / w;
  oy = (m[3] * x + m[4] * y + m[5]) / w;
}

// The plane-to-picture map of a pinhole camera of focal length f pixels, its principal point
// at the picture's centre, looking at the sheet's centre from distance d (millimetres).
Matrix CameraMap(const PhotoSettings& s, int width, int height, double f, double d) {
  const double t = s.tilt * kPi / 180, yaw = 0.3 * t, rot = s.rotation * kPi / 180;
  // Negating both y and z is a half turn about x, not a mirror image, and matches the sheet's
  // upward y to the picture's downward one.
  const Matrix flip = {1, 0, 0, 0, -1, 0, 0, 0, -1};  // sheet x right, y up, normal to camera
  const Matrix tilt = {1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)};
  const Matrix turnYaw = {std::cos(yaw),  0, std::sin(yaw), 0, 1, 0,
                          -std::sin(yaw), 0, std::cos(yaw)};
  const Matrix turn = {std::cos(rot), -std::sin(rot), 0, std::sin(rot), std::cos(rot), 0, 0, 0, 1};
  // Read from the right: flip, tilt, yaw, then the turn within the picture. Another order would
  // give another view.
  const Matrix r = Multiply(turn, Multiply(turnYaw, Multiply(tilt, flip)));
  // Columns: r1, r2 and the translation; the sheet's centre a little off the picture's.
  const Matrix extrinsic = {r[0], r[1], 0.02 * d, r[3], r[4], -0.015 * d, r[6], r[7], d};
  // Sheet points have z = 0, so the rotation's third column drops out and a 3 x 3 map is enough.
  // The centre's offset doesn't depend on d: with f = 3200 it is 64 pixels right and 48 up.
  const Matrix intrinsic = {f, 0, width / 2.0, 0, f, height / 2.0, 0, 0, 1};
  return Multiply(intrinsic, extrinsic);
}

// The order is top left, top right, bottom right, bottom left, with y upwards; the truth file
// keeps it.
void SheetCorners(const TargetDesign& d, double corners[4][2]) {
  const double w = d.sheetWidth / 2, h = d.sheetHeight / 2;
  const double plane[4][2] = {{-w, h}, {w, h}, {w, -h}, {-w, -h}};
  for (int i = 0; i < 4; ++i) corners[i][0] = plane[i][0], corners[i][1] = plane[i][1];
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

}  // namespace

TargetDesign BlankTarget(bool letter) {
  TargetDesign design;
  if (letter) design.sheetWidth = 215.9, design.sheetHeight = 279.4;
  // Rings are 16 mm apart in diameter, up to 160. One equal to the mark's diameter is left out, as
  // the mark's own edge is there.
  for (int k = 1; k <= 10; ++k)
    if (k * 16 != design.markDiameter) design.ringDiameters.push_back(k * 16);
  return design;
}

// The offsets within a pair scale with d, so the centres stay about 0.98, 0.71 and 0.75 diameters
// apart at any hole size. Both holes of a pair share one number.
std::vector<TargetHole> StandardHoles(double d) {
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  const double c200 = std::cos(200 * kPi / 180), s200 = std::sin(200 * kPi / 180);
  return {
      {55, 60, d, 1},                // on white paper
      {-62, 50, d, 2},               // on white paper
      {12, 16, d, 3},                // on the black mark
      {-17, -10, d, 4},              // on the black mark
      {56 * c30, 56 * s30, d, 5},    // on a ring line
      {0, -24, d, 6},                // on a white ring inside the mark
      {40 * c200, 40 * s200, d, 7},  // across the mark's edge
      {22, -62, d, 8},               // a touching pair
      {22 + 0.97 * d, -62 + 0.12 * d, d, 8},
      {-8, 28, d, 9},  // an overlapping pair on the mark
      {-8 + 0.62 * d, 28 + 0.35 * d, d, 9},
      {-45, -85, d, 10},  // an overlapping pair on white
      {-45 + 0.72 * d, -85 - 0.2 * d, d, 10},
      {80, 120, d, 11},  // near the sheet's corner
  };
}

TargetPicture RenderScan(const TargetDesign& design, double dpi, std::uint32_t seed) {
  TargetPicture target;
  const double perMillimetre = dpi / 25.4;
  // At 300 dpi a sheet of 215.9 by 279.4 mm becomes 2550 by 3300 pixels. dpi must be positive.
  target.image.width = static_cast<int>(std::lround(design.sheetWidth * perMillimetre));
  target.image.height = static_cast<int>(std::lround(design.sheetHeight * perMillimetre));
  target.image.pixels.assign(static_cast<std::size_t>(target.image.width) * target.image.height, 0);
  const Scene scene = MakeScene(design, false, seed);
  const double cx = target.image.width / 2.0, cy = target.image.height / 2.0;
  Paint(
      scene, target.image,
      [&](double x, double y, double& px, double& py) {
        px = (x - cx) / perMillimetre;
        // The picture's y runs downwards and the sheet's upwards, hence the swapped difference;
        // the corners below undo the same mapping.
        py = (cy - y) / perMillimetre;
      },
      [](double, double) { return 1.0; }, 2.0);
  SheetCorners(design, target.corners);
  for (auto& corner : target.corners) {
    corner[0] = cx + corner[0] * perMillimetre;
    corner[1] = cy - corner[1] * perMillimetre;
  }
  target.holes = design.holes;
  target.sheetWidth = design.sheetWidth, target.sheetHeight = design.sheetHeight;
  // A positive dpi is also what makes EncodeTargetPicture choose PNG.
  target.dpi = dpi;
  return target;
}

TargetPicture RenderPhoto(const TargetDesign& design, const PhotoSettings& settings,
                          std::uint32_t seed) {
  TargetPicture target;
  // EXIF orientations 5 to 8 include a quarter turn, so the upright picture painted here has the
  // stored sides swapped: 4000 by 3000 is painted as 3000 by 4000.
  const bool turned = settings.orientation >= 5;
  const int width = turned ? settings.height : settings.width;
  const int height = turned ? settings.width : settings.height;
  const double f = 0.8 * std::max(width, height);
  double corners[4][2];
  SheetCorners(design, corners);
  // The distance at which the sheet's outline spans `fill` of the picture.
  double distance = 1000;
  // Apparent size goes roughly as 1 / distance, so each pass scales the distance by the ratio of
  // actual to wanted span; perspective makes repeats necessary. A span of 0.4 where 0.8 is wanted
  // halves the distance. Taking the larger ratio fits the tighter direction.
  for (int pass = 0; pass < 8; ++pass) {
    const Matrix m = CameraMap(settings, width, height, f, distance);
    double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
    for (auto& c : corners) {
      double x, y;
      Apply(m, c[0], c[1], x, y);
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    distance *= std::max((x1 - x0) / (settings.fill * width), (y1 - y0) / (settings.fill * height));
  }
  const Matrix toPicture = CameraMap(settings, width, height, f, distance);
  // Painting needs the way from picture to sheet, the corners the way back, so both maps are kept.
  const Matrix toPlane = Invert(toPicture);
  target.image.width = width;
  target.image.height = height;
  target.image.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  const Scene scene = MakeScene(design, true, seed);
  // A window's light from the upper left, falling off across the picture.
  const double light = std::clamp(settings.light, 0.0, 0.9);
  // q grows towards the lower right and is capped there, so brightness falls from about 0.95 to
  // 0.95 * (1 - light): with light 0.5, to 0.475.
  const auto shade = [&](double x, double y) {
    const double a = x / width, b = y / height;
    const double q =
        0.55 * (a * 0.8 + b * 0.2) + 0.45 * ((a - 0.15) * (a - 0.15) + (b - 0.1) * (b - 0.1)) / 1.6;
    return 0.95 * (1 - light * std::min(1.0, q / 0.84));
  };
  Paint(
      scene, target.image,
      [&](double x, double y, double& px, double& py) { Apply(toPlane, x, y, px, py); }, shade,
      settings.noise);
  for (int i = 0; i < 4; ++i)
    Apply(toPicture, corners[i][0], corners[i][1], target.corners[i][0], target.corners[i][1]);
  target.holes = design.holes;
  target.sheetWidth = design.sheetWidth, target.sheetHeight = design.sheetHeight;
  target.orientation = settings.orientation;
  target.quality = settings.quality;
  return target;
}

// PNG states its resolution in pixels per metre, hence 0.0254: 300 dpi gives 11811. A photo is
// turned into its stored orientation only here, so the corners in the truth refer to the upright
// picture.
std::vector<unsigned char> EncodeTargetPicture(const TargetPicture& target) {
  if (target.dpi > 0)
    return EncodePng(target.image, static_cast<unsigned>(std::lround(target.dpi / 0.0254)));
  JpegOptions options;
  options.quality = target.quality;
  options.exif = MakeExif(target.orientation, 72, 2);
  return EncodeJpeg(StoreForOrientation(target.image, target.orientation), options);
}

// Corners are in pixels of the upright picture, but holes stay in sheet millimetres; a reader
// needs the corners and sheet size to relate the two.
std::string DescribeTruth(const TargetPicture& target) {
  std::string json = "{\"width\": " + std::to_string(target.image.width) +
                     ", \"height\": " + std::to_string(target.image.height) + ", \"sheet\": [" +
                     Number(target.sheetWidth) + ", " + Number(target.sheetHeight) +
                     "], \"dpi\": " + Number(target.dpi) + ", \"corners\": [";
  for (int i = 0; i < 4; ++i)
    json += std::string(i ? ", " : "") + "[" + Number(target.corners[i][0]) + ", " +
            Number(target.corners[i][1]) + "]";
  json += "], \"holes\": [";
  for (std::size_t i = 0; i < target.holes.size(); ++i) {
    const TargetHole& h = target.holes[i];
    json += std::string(i ? ", " : "") + "{\"x\": " + Number(h.x) + ", \"y\": " + Number(h.y) +
            ", \"diameter\": " + Number(h.diameter) + ", \"hole\": " + std::to_string(h.hole) + "}";
  }
  return json + "]}\n";
}

// The truth goes beside the picture under the full name plus .json, so a.png gets a.png.json.
bool WriteTargetPicture(const TargetPicture& target, const std::string& path) {
  const std::vector<unsigned char> bytes = EncodeTargetPicture(target);
  std::ofstream picture(path, std::ios::binary);
  picture.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
  std::ofstream truth(path + ".json");
  truth << DescribeTruth(target);
  return picture.good() && truth.good();
}

}  // namespace target_photos
