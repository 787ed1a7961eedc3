// The graphics kernel: drivers and detection, the drawing primitives, images and the error
// table.
//
// Decisions beyond the contract in graph.h:
// - InitGraph accepts only Detect; any other driver gives grInvalidDriver and changes nothing.
// - A line's pixels do not depend on the direction it is drawn in; its pattern starts at
//   (x1, y1) and advances one bit per pixel of the line, on the screen or not.
// - Circle and Ellipse radii are taken as their magnitude and clamped to kMaxRadius.
// - ImageSize is a plain calculation and works without InitGraph.
#include "platform/machine/graph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/machine/graphics_text.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/machine_reset.h"
#include "platform/machine/video.h"

namespace {

// Besides bounding the work, this keeps the ellipse's products within 64 bits: 4 * a2 * b2 is at
// most 2 to the power 50.
constexpr int kMaxRadius = 4096;
constexpr double kPi = 3.14159265358979323846;

// Holds the last error until GraphResult reads it or InitGraph succeeds. Drawing calls that work
// do not clear it.
int gResult = grOk;
std::string gFileName;  // the last driver or font file sought, for the error messages

// The settings shared by the drawing calls. The defaults here are placeholders until InitGraph
// fits colours and viewport to the adapter through ResetDrawState.
struct DrawState {
  int color = 15;
  int fillColor = 15;
  // Bit 15 belongs to a line's first pixel and each further pixel takes the next lower bit,
  // starting over after 16.
  std::uint16_t linePattern = 0xFFFF;
  int lineStyle = SolidLn;
  int thickness = 1;
  int writeMode = CopyPut;
  int viewX1 = 0, viewY1 = 0, viewX2 = 0, viewY2 = 0;
  bool clip = true;
  int currentX = 0, currentY = 0;
};
DrawState gState;

// The rectangle that one drawing call touched, reported once at its end.
struct Touched {
  // The limits start inverted, so the first Touch sets all four and a top above bottom means that
  // nothing was touched.
  int left = INT_MAX, top = INT_MAX;
  int right = INT_MIN, bottom = INT_MIN;
};

void Touch(Touched& t, int x, int y) {
  t.left = std::min(t.left, x);
  t.right = std::max(t.right, x);
  t.top = std::min(t.top, y);
  t.bottom = std::max(t.bottom, y);
}

void Report(const Touched& t) {
  // A call whose pixels all fell outside the screen reports no change.
  if (t.top <= t.bottom) MarkAreaChanged(ScreenArea{t.left, t.top, t.right, t.bottom});
}

// The guard of the calls that need an open graphics mode. A failure leaves grNoInitGraph for
// GraphResult, and the caller returns without drawing.
bool Ready() {
  if (GraphicsFramebufferReady()) return true;
  gResult = grNoInitGraph;
  return false;
}

// Takes wide integers so that a centre plus an offset beyond the range of int is rejected before
// it is narrowed.
bool OnScreen(long long x, long long y) {
  return x >= 0 && y >= 0 && x < Video.width && y < Video.height;
}

// One byte per pixel, row after row: on a 640 wide screen (5, 2) is index 1285. There is no bounds
// check, so callers must have clipped or tested the position.
std::uint8_t& PixelAt(int x, int y) {
  return Video.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Video.width) +
                      static_cast<std::size_t>(x)];
}

void Plot(long long x, long long y, std::uint8_t value, Touched& t) {
  if (!OnScreen(x, y)) return;
  PixelAt(static_cast<int>(x), static_cast<int>(y)) = value;
  Touch(t, static_cast<int>(x), static_cast<int>(y));
}

// Reads Video.mode and the screen size, so InitGraph must set them first. On VGA it gives colour
// 15 and a viewport from (0, 0) to (639, 479).
void ResetDrawState() {
  gState = DrawState{};
  gState.color = Video.mode->maxColor;
  gState.fillColor = Video.mode->maxColor;
  gState.viewX2 = Video.width - 1;
  gState.viewY2 = Video.height - 1;
}

// --- Outlines of circles and ellipses ---

struct OutlinePoint {
  int dx, dy;    // from the centre, y downwards
  double angle;  // degrees in [0, 360), counter-clockwise from +x
};

// points and angles run in parallel: an index found by searching angles selects the same entry of
// points. The radii of -1 match no request, as requested radii are 0 or more.
struct OutlineCache {
  int rx = -1, ry = -1;
  std::vector<OutlinePoint> points;  // sorted by angle
  std::vector<double> angles;        // the points' angles, for the binary searches
};
// The last two outlines asked for: the analysis draws two circles, again each time it is shown.
OutlineCache gOutlines[2];
// The slot that the next miss overwrites. It flips on a miss and not on a hit, so the older
// computed outline goes first even if it was used last.
int gOutlineNext = 0;

// Mirrors one point into the four quadrants. With x or y at 0 some of the four coincide; Outline
// removes the duplicates.
void Add4(std::vector<OutlinePoint>& out, int x, int y) {
  out.push_back({x, y, 0.0});
  out.push_back({-x, y, 0.0});
  out.push_back({x, -y, 0.0});
  out.push_back({-x, -y, 0.0});
}

// Midpoint circle: walks one eighth from (0, r) to the diagonal and gets the rest by swapping and
// mirroring. For r = 5, d starts at -4 and the walk visits (0, 5), (1, 5), (2, 5) and (3, 4), then
// stops at x = 4, y = 3.
void CirclePoints(int r, std::vector<OutlinePoint>& out) {
  int x = 0, y = r;
  int d = 1 - r;
  while (x <= y) {
    Add4(out, x, y);
    Add4(out, y, x);
    // A negative d means that the midpoint between the two candidate pixels lies inside the
    // circle, so y is kept; otherwise y moves one step towards the centre.
    if (d < 0) {
      d += 2 * x + 3;
    } else {
      d += 2 * (x - y) + 5;
      --y;
    }
    ++x;
  }
}

// Midpoint ellipse, all decision values scaled by 4 to stay in integers.
void EllipsePoints(int a, int b, std::vector<OutlinePoint>& out) {
  // The squares are widened because their products go far beyond 32 bits at large radii.
  const long long a2 = static_cast<long long>(a) * a, b2 = static_cast<long long>(b) * b;
  long long x = 0, y = b;
  long long p = 4 * b2 - 4 * a2 * b + a2;
  // First region: the curve is flatter than 45 degrees, so x advances on each step and p decides
  // whether y follows.
  while (b2 * x < a2 * y) {
    Add4(out, static_cast<int>(x), static_cast<int>(y));
    ++x;
    if (p < 0) {
      // x has already been advanced, and in the other branch y too: the increments are written for
      // the new position.
      p += 4 * (2 * b2 * x + b2);
    } else {
      --y;
      p += 4 * (2 * b2 * x - 2 * a2 * y + b2);
    }
  }
  // The second region steps in y, so the decision value is worked out afresh for the midpoint (x +
  // 1/2, y - 1). The factor 4 turns the half into the whole number 2x + 1.
  p = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
  while (y > 0) {
    Add4(out, static_cast<int>(x), static_cast<int>(y));
    --y;
    // A positive p means that the midpoint lies outside the ellipse, so x stays; otherwise x moves
    // outwards by one.
    if (p > 0) {
      p += 4 * (a2 - 2 * a2 * y);
    } else {
      ++x;
      p += 4 * (2 * b2 * x - 2 * a2 * y + a2);
    }
  }
  // Flat ellipses leave region 1 at y = 0 short of the end: close the row.
  for (; x <= a; ++x) Add4(out, static_cast<int>(x), 0);
}

double OutlineAngle(int dx, int dy, int rx, int ry) {
  // Scaling by the opposite radius gives the angle on the circle that the ellipse is a squashed
  // picture of, not the direction on the screen. With radii 100 and 50 the point (71, -35) comes
  // out near 45 degrees, though it is seen at about 26. dy is negated because y grows downwards.
  double a = rx > 0 && ry > 0
                 ? std::atan2(-static_cast<double>(dy) * rx, static_cast<double>(dx) * ry)
                 : std::atan2(-static_cast<double>(dy), static_cast<double>(dx));
  a = a * 180.0 / kPi;
  if (a < 0) a += 360.0;
  // Adding 360 to a tiny negative angle can round to exactly 360, which would break the range [0,
  // 360).
  if (a >= 360.0) a -= 360.0;
  return a;
}

// The outline for radii rx, ry (0..kMaxRadius), computed once while it is among the last two
// asked for.
const OutlineCache& Outline(int rx, int ry) {
  for (const OutlineCache& cached : gOutlines)
    if (cached.rx == rx && cached.ry == ry) return cached;
  // The returned reference points into this slot, so its content changes once two further misses
  // have come round to it.
  OutlineCache& outline = gOutlines[gOutlineNext];
  gOutlineNext = 1 - gOutlineNext;
  std::vector<OutlinePoint>& pts = outline.points;
  pts.clear();
  // A zero radius collapses the outline to a straight run of pixels: radii 3 and 0 give dx from -3
  // to 3. With both at 0 the centre alone remains.
  if (rx == 0 || ry == 0) {
    for (int d = -std::max(rx, ry); d <= std::max(rx, ry); ++d)
      pts.push_back(rx == 0 ? OutlinePoint{0, d, 0.0} : OutlinePoint{d, 0, 0.0});
  } else if (rx == ry) {
    CirclePoints(rx, pts);
  } else {
    EllipsePoints(rx, ry, pts);
  }
  auto byPosition = [](const OutlinePoint& p, const OutlinePoint& q) {
    return p.dy != q.dy ? p.dy < q.dy : p.dx < q.dx;
  };
  // Sorting by position brings equal points together, as std::unique drops adjacent duplicates and
  // no others.
  std::sort(pts.begin(), pts.end(), byPosition);
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const OutlinePoint& p, const OutlinePoint& q) {
                          return p.dx == q.dx && p.dy == q.dy;
                        }),
            pts.end());
  for (OutlinePoint& p : pts) p.angle = OutlineAngle(p.dx, p.dy, rx, ry);
  // The order that the binary searches in Ellipse rely on. Being stable, the sort leaves points of
  // equal angle in their order by position.
  std::stable_sort(pts.begin(), pts.end(),
                   [](const OutlinePoint& p, const OutlinePoint& q) { return p.angle < q.angle; });
  outline.angles.resize(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) outline.angles[i] = pts[i].angle;
  outline.rx = rx;
  outline.ry = ry;
  return outline;
}

int ClampRadius(int r) {
  // Widened first, because the magnitude of INT_MIN does not fit in an int. A radius of -5 becomes
  // 5, and 5000 becomes 4096.
  long long m = std::llabs(static_cast<long long>(r));
  return static_cast<int>(std::min<long long>(m, kMaxRadius));
}

void PlotOutlineRange(int x, int y, const OutlineCache& o, std::size_t from, std::size_t to,
                      std::uint8_t value, Touched& t) {
  // The range is half open: to is not drawn, so from equal to to draws nothing.
  for (std::size_t i = from; i < to; ++i)
    Plot(static_cast<long long>(x) + o.points[i].dx, static_cast<long long>(y) + o.points[i].dy,
         value, t);
}

double CircularDistance(double a, double b) {
  double d = std::fabs(a - b);
  // The shorter way round: 350 and 10 are 340 apart one way and 20 the other, so the result is 20.
  return std::min(d, 360.0 - d);
}

// --- Images ---

void WriteU16(std::uint8_t* p, unsigned v) {
  // Low byte first, whatever the host's byte order: 639 is stored as 127, 2.
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

unsigned ReadU16(const std::uint8_t* p) {
  return p[0] | static_cast<unsigned>(p[1]) << 8;
}

}  // namespace

int RegisterBGIdriver(LinkedDriver driver) {
  // The configuration can name one driver whose registration is to fail. The error is both
  // returned and left for GraphResult.
  if (MachineConfig.failingDriver == static_cast<int>(driver)) {
    gResult = grInvalidDriver;
    return grInvalidDriver;
  }
  switch (driver) {
    case LinkedDriver::EgaVga:
      return VGA;
    case LinkedDriver::Cga:
      return CGA;
    case LinkedDriver::Herc:
      return HercMono;
    case LinkedDriver::Pc3270:
      return PC3270;
    case LinkedDriver::Att:
      return ATT400;
  }
  return grInvalidDriver;
}

void InitGraph(int& driver, int& mode, const std::string&) {
  // The checks come before any change, so a failed call leaves the screen, driver and mode as they
  // were.
  if (driver != Detect) {
    gResult = grInvalidDriver;
    return;
  }
  const Adapter adapter = MachineConfig.adapter;
  if (adapter == Adapter::None) {
    gResult = grNotDetected;
    return;
  }
  const AdapterInfo& info = AdapterData(adapter);
  Video.graphics = true;
  Video.mode = &info;
  Video.width = info.width;
  Video.height = info.height;
  ForgetGraphicsText();
  // Sizes the framebuffer for the new mode and clears it to colour 0.
  Video.pixels.assign(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height),
                      0);
  Video.biosMode = info.biosMode;
  // The caller's Detect is replaced by what was found: a VGA adapter gives driver VGA and mode 2.
  driver = info.bgiDriver;
  mode = info.bgiMode;
  ResetDrawState();
  gResult = grOk;
  MarkScreenChanged(0, info.height - 1);
}

int GraphResult() {
  int r = gResult;
  // Reading clears the error, so a second call gives grOk. A caller that needs the code twice must
  // keep it.
  gResult = grOk;
  return r;
}

std::string GraphErrorMsg(int code) {
  switch (code) {
    case 0:
      return "No error";
    case -1:
      return "(BGI) graphics not installed";
    case -2:
      return "Graphics hardware not detected";
    case -3:
      return "Device driver file not found (" + gFileName + ")";
    case -4:
      return "Invalid device driver file (" + gFileName + ")";
    case -5:
      return "Not enough memory to load driver";
    case -6:
      return "Out of memory in scan fill";
    case -7:
      return "Out of memory in flood fill";
    case -8:
      return "Font file not found (" + gFileName + ")";
    case -9:
      return "Not enough memory to load font";
    case -10:
      return "Invalid graphics mode for selected driver";
    case -11:
      return "Graphics error";
    case -12:
      return "Graphics I/O error";
    case -13:
      return "Invalid font file (" + gFileName + ")";
    case -14:
      return "Invalid font number";
    case -18:
      return "Invalid version";
    default:
      return "Graphics error (" + std::to_string(code) + ")";
  }
}

void CloseGraph() {
  if (!Ready()) return;
  Video.graphics = false;
  Video.mode = nullptr;
  Video.width = 0;
  Video.height = 0;
  Video.pixels.clear();
  // clear alone keeps the memory reserved; this asks the vector to give it back.
  Video.pixels.shrink_to_fit();
  Video.biosMode = kTextModeByte;
  // Comes last, when the mode fields already describe the text screen again.
  ClearTextScreen();
}

int GetMaxX() {
  // Outside graphics the result is 0 and grNoInitGraph is left pending; GetMaxY and GetMaxColor do
  // the same.
  return Ready() ? Video.width - 1 : 0;
}
int GetMaxY() {
  return Ready() ? Video.height - 1 : 0;
}
int GetMaxColor() {
  return Ready() ? Video.mode->maxColor : 0;
}

void ClearDevice() {
  if (!Ready()) return;
  // Clears to colour 0, not to the fill colour. Colours and line style survive; the current
  // position goes back to the origin.
  std::fill(Video.pixels.begin(), Video.pixels.end(), std::uint8_t{0});
  ForgetGraphicsText();
  gState.currentX = 0;
  gState.currentY = 0;
  MarkScreenChanged(0, Video.height - 1);
}

void SetLineStyle(int style, unsigned pattern, int thickness) {
  if (!Ready()) return;
  static constexpr std::uint16_t kPatterns[] = {0xFFFF, 0xCCCC, 0xFC78, 0xF8F8};
  constexpr int kUserBitLn = 4;
  // A bad style or thickness rejects the whole call, so the former style stays in force. The range
  // test also protects the table index below.
  if (style < SolidLn || style > kUserBitLn || (thickness != 1 && thickness != 3)) {
    gResult = grError;
    return;
  }
  gState.lineStyle = style;
  // The caller's pattern counts for the user style alone; the other styles take theirs from the
  // table.
  gState.linePattern =
      style == kUserBitLn ? static_cast<std::uint16_t>(pattern & 0xFFFF) : kPatterns[style];
  gState.thickness = thickness;  // lines are always drawn one pixel wide
}

void Line(int x1, int y1, int x2, int y2) {
  if (!Ready()) return;
  // Draw from the lexicographically smaller end so both directions give the same pixels.
  long long ax = x1, ay = y1, bx = x2, by = y2;
  bool reversed = ax > bx || (ax == bx && ay > by);
  if (reversed) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  // The line advances one pixel at a time along its longer axis, so it has no gaps. On an exact
  // diagonal x is taken.
  const bool xMajor = std::llabs(bx - ax) >= std::llabs(by - ay);
  const long long major0 = xMajor ? ax : ay, minor0 = xMajor ? ay : ax;
  const long long majorStep = xMajor ? 1 : (by > ay ? 1 : -1);
  // After the swap bx is not below ax, so the -1 for x arises for a vertical line alone, where the
  // offset stays 0.
  const long long minorStep = xMajor ? (by > ay ? 1 : -1) : (bx > ax ? 1 : -1);
  const std::uint64_t majorLen = static_cast<std::uint64_t>(std::llabs(xMajor ? bx - ax : by - ay));
  const std::uint64_t minorLen = static_cast<std::uint64_t>(std::llabs(xMajor ? by - ay : bx - ax));
  const long long majorLimit = (xMajor ? Video.width : Video.height) - 1;

  // Steps whose major coordinate lies on the screen; the rest cannot show.
  long long kLo = 0, kHi = static_cast<long long>(majorLen);
  // Clipping by step number keeps far off-screen ends cheap without shifting the slope or the
  // pattern. Starting at x = -100 on a 640 wide screen, steps 100 to 739 can show. Going up from y
  // = 500 on a 480 high one, the first is 500 - 479 = 21.
  if (majorStep > 0) {
    kLo = std::max(kLo, -major0);
    kHi = std::min(kHi, majorLimit - major0);
  } else {
    kLo = std::max(kLo, major0 - majorLimit);
    kHi = std::min(kHi, major0);
  }
  const std::uint8_t value = ModeValue(gState.color);
  const std::uint16_t pattern = gState.linePattern;
  Touched t;
  for (long long k = kLo; k <= kHi; ++k) {
    std::uint64_t step = static_cast<std::uint64_t>(k);
    // When the ends were swapped, the pattern is counted from the far end so that it still begins
    // at (x1, y1): with a length of 10, step 10 takes bit 0.
    std::uint64_t bit = reversed ? majorLen - step : step;
    // Pattern 0xCCCC draws two pixels, skips two, and so on.
    if (((pattern >> (15 - bit % 16)) & 1) == 0) continue;
    // The minor offset is step * minorLen / majorLen rounded half up; fits in 64 bits.
    std::uint64_t offset = majorLen == 0 ? 0 : (step * minorLen + majorLen / 2) / majorLen;
    long long major = major0 + majorStep * k;
    long long minor = minor0 + minorStep * static_cast<long long>(offset);
    if (xMajor)
      Plot(major, minor, value, t);
    else
      Plot(minor, major, value, t);
  }
  Report(t);
}

void Bar(int x1, int y1, int x2, int y2) {
  if (!Ready()) return;
  // The corners may come in any order and are clipped to the screen: x from 700 to -10 becomes 0
  // to 639 at a width of 640. A bar wholly outside ends up with left > right or top > bottom.
  int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), Video.width - 1);
  int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), Video.height - 1);
  if (left > right || top > bottom) return;
  const std::uint8_t value = ModeValue(gState.fillColor);
  // The end pointer is formed from the last pixel plus one, so PixelAt is not asked for a column
  // beyond the row.
  for (int y = top; y <= bottom; ++y) std::fill(&PixelAt(left, y), &PixelAt(right, y) + 1, value);
  MarkAreaChanged(ScreenArea{left, top, right, bottom});
}

void PutPixel(int x, int y, int color) {
  if (!Ready()) return;
  Touched t;
  Plot(x, y, ModeValue(color), t);
  Report(t);
}

int GetPixel(int x, int y) {
  if (!Ready()) return 0;
  // Positions off the screen read as colour 0.
  return OnScreen(x, y) ? PixelAt(x, y) : 0;
}

void Circle(int x, int y, int radius) {
  if (!Ready()) return;
  int rx = ClampRadius(radius);
  // The radius counts pixels along x, and the aspect shortens it along y so that the circle looks
  // round. A radius of 100 gives 42 rows on CGA (41.67 rounded) and 100 on VGA.
  double scaled = rx * Video.mode->aspect;
  int ry = std::isfinite(scaled) && scaled > 0
               ? static_cast<int>(std::min(std::floor(scaled + 0.5), double{kMaxRadius}))
               : 0;
  const OutlineCache& o = Outline(rx, ry);
  Touched t;
  PlotOutlineRange(x, y, o, 0, o.points.size(), ModeValue(gState.color), t);
  Report(t);
}

void Ellipse(int x, int y, int startAngle, int endAngle, int xRadius, int yRadius) {
  if (!Ready()) return;
  const OutlineCache& o = Outline(ClampRadius(xRadius), ClampRadius(yRadius));
  const std::vector<double>& angles = o.angles;
  const std::size_t n = angles.size();
  // Brings the start into 0 to 359, negative angles too: -90 becomes 270.
  const long long start = ((static_cast<long long>(startAngle) % 360) + 360) % 360;
  // The end is shifted by as much as the start, which keeps the length of the arc: -90 to 90
  // becomes 270 to 450. An arc from 300 to 30 has its end below the start, so the next step makes
  // it 390.
  long long end = static_cast<long long>(endAngle) + (start - startAngle);
  // An end below the start is reached going on counter-clockwise, however far below it lies.
  if (end < start) end = start + ((end - start) % 360 + 360) % 360;
  const std::uint8_t value = ModeValue(gState.color);
  Touched t;
  // lower finds the first point at or after an angle and upper the first one beyond it, so the
  // range between them includes points lying exactly on either end.
  auto lower = [&](double a) {
    return static_cast<std::size_t>(std::lower_bound(angles.begin(), angles.end(), a) -
                                    angles.begin());
  };
  auto upper = [&](double a) {
    return static_cast<std::size_t>(std::upper_bound(angles.begin(), angles.end(), a) -
                                    angles.begin());
  };
  std::size_t drawn = 0;
  // A full turn or more is drawn once, since going round again would add no pixels.
  if (end - start >= 360) {
    PlotOutlineRange(x, y, o, 0, n, value, t);
    drawn = n;
  } else {
    // [start, end] within [0, 360), and its part past 360 wrapped to [0, end - 360].
    std::size_t from = lower(static_cast<double>(start));
    // With an end of 360 or more this is n, as the stored angles are all below 360; the part
    // beyond is drawn by the wrapped range.
    std::size_t to = upper(static_cast<double>(end));
    PlotOutlineRange(x, y, o, from, to, value, t);
    drawn += to - from;
    if (end >= 360) {
      std::size_t wrapTo = upper(static_cast<double>(end - 360));
      PlotOutlineRange(x, y, o, 0, wrapTo, value, t);
      drawn += wrapTo;
    }
  }
  if (drawn == 0 && n > 0) {
    // Too short to hold an outline pixel: show the one nearest to the start angle.
    const double s = static_cast<double>(start);
    // When no point lies at or after the start, lower gives n, and the remainder takes it round to
    // the first point.
    std::size_t after = lower(s) % n;
    // Goes one point back, round the circle if need be, and then to the first of the points
    // sharing that angle.
    std::size_t before = lower(angles[(after + n - 1) % n]);
    std::size_t best = std::min(after, before);
    std::size_t other = std::max(after, before);
    // The other candidate wins when it is strictly closer, so a tie goes to the lower index.
    if (CircularDistance(angles[other], s) < CircularDistance(angles[best], s)) best = other;
    PlotOutlineRange(x, y, o, best, best + 1, value, t);
  }
  Report(t);
}

unsigned ImageSize(int x1, int y1, int x2, int y2) {
  unsigned long long w =
      static_cast<unsigned long long>(std::llabs(static_cast<long long>(x2) - x1)) + 1;
  unsigned long long h =
      static_cast<unsigned long long>(std::llabs(static_cast<long long>(y2) - y1)) + 1;
  // Four bytes of header and one byte per pixel: a 16 by 16 image takes 260.
  unsigned long long size = 4 + w * h;
  return size > UINT_MAX ? UINT_MAX : static_cast<unsigned>(size);
}

// The caller's buffer must hold ImageSize bytes for the same corners; nothing here can check it.
// The corners may come in any order.
void GetImage(int x1, int y1, int x2, int y2, void* bitmap) {
  if (!Ready()) return;
  const long long left = std::min(x1, x2), top = std::min(y1, y2);
  const long long w = static_cast<long long>(std::max(x1, x2)) - left + 1;
  const long long h = static_cast<long long>(std::max(y1, y2)) - top + 1;
  // The header stores width and height less one in 16 bits each, so 65536 is the largest that
  // fits.
  if (w > 65536 || h > 65536) {
    gResult = grError;
    return;
  }
  auto* out = static_cast<std::uint8_t*>(bitmap);
  WriteU16(out, static_cast<unsigned>(w - 1));
  WriteU16(out + 2, static_cast<unsigned>(h - 1));
  out += 4;
  // Pixels off the screen are stored as 0 rather than skipped, which keeps the rows at their full
  // width.
  for (long long y = top; y < top + h; ++y)
    for (long long x = left; x < left + w; ++x)
      *out++ = OnScreen(x, y) ? PixelAt(static_cast<int>(x), static_cast<int>(y)) : 0;
}

void PutImage(int x, int y, const void* bitmap, int mode) {
  if (!Ready()) return;
  const auto* in = static_cast<const std::uint8_t*>(bitmap);
  // The header holds the size less one, as GetImage writes it.
  const long long w = static_cast<long long>(ReadU16(in)) + 1;
  const long long h = static_cast<long long>(ReadU16(in + 2)) + 1;
  in += 4;
  if (mode < CopyPut || mode > NotPut) {
    gResult = grError;
    return;
  }
  // An image that sticks out at the left, top or right is not drawn at all, while one that runs
  // past the bottom is cut to the rows that fit.
  if (x < 0 || y < 0 || x + w - 1 > Video.width - 1 || y > Video.height - 1) return;
  const long long rows = std::min<long long>(h, Video.height - y);
  const auto maxColor = static_cast<std::uint8_t>(Video.mode->maxColor);
  // The mode's and the colour's choice made once per image, not once per pixel.
  std::uint8_t* const top = &PixelAt(x, y);
  const std::size_t stride = static_cast<std::size_t>(Video.width);
  // Runs one mode's combination over the visible rows. combine gets the screen pixel and the image
  // pixel, the latter already reduced to the adapter's colours.
  auto put = [&](auto combine) {
    for (long long r = 0; r < rows; ++r) {
      const std::uint8_t* src = in + r * w;
      std::uint8_t* dst = top + static_cast<std::size_t>(r) * stride;
      // With two colours, a nonzero image pixel counts as 1, so colour 8 still shows. Masking it
      // with maxColor would make it 0.
      if (maxColor == 1) {
        for (long long c = 0; c < w; ++c)
          dst[c] = combine(dst[c], static_cast<std::uint8_t>(src[c] != 0 ? 1 : 0));
      } else {
        for (long long c = 0; c < w; ++c)
          dst[c] = combine(dst[c], static_cast<std::uint8_t>(src[c] & maxColor));
      }
    }
  };
  switch (mode) {
    case CopyPut:
      put([](std::uint8_t, std::uint8_t v) { return v; });
      break;
    case XORPut:
      if (maxColor == 15) {
        // The sprites' put, each pixel masked to its four bits.
        long long r = 0;
#if defined(__SSE2__)
        // The 16 bytes loaded and stored must stay within the screen row, hence the second test;
        // on the last row they could otherwise pass the end of the framebuffer.
        if (w < 16 && x + 16 <= Video.width) {
          // A marker: each row in one 16-byte XOR, the bytes past the image's width XORed with
          // 0. The last row or two, whose 16 bytes would run past the image, go below.
          const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
          // The lanes below w hold 15 and the others 0: for w = 10, lanes 0 to 9 take part and the
          // last six leave the screen as it is.
          const __m128i mask = _mm_and_si128(
              _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(w))), _mm_set1_epi8(15));
          // (h - r) * w is what is left of the image from this row on, and a load needs 16 bytes
          // of it. For a 10 by 10 image row 8 has 20 left and is done here, and row 9 has 10 and
          // is left to the loop below.
          for (; r < rows && (h - r) * w >= 16; ++r) {
            const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r * w));
            auto* dst = reinterpret_cast<__m128i*>(top + static_cast<std::size_t>(r) * stride);
            _mm_storeu_si128(dst, _mm_xor_si128(_mm_loadu_si128(dst), _mm_and_si128(row, mask)));
          }
        }
#endif
        // Eight pixels at a time.
        constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0FULL;
        // Goes on at the row where the 16-byte loop stopped, or from the first if that loop did
        // not run.
        for (; r < rows; ++r) {
          const std::uint8_t* src = in + r * w;
          std::uint8_t* dst = top + static_cast<std::size_t>(r) * stride;
          long long c = 0;
          for (; c + 8 <= w; c += 8) {
            std::uint64_t a = 0, b = 0;
            // Copying through memcpy allows any alignment, as neither the image rows nor the
            // screen position need start at a multiple of 8.
            std::memcpy(&a, dst + c, 8);
            std::memcpy(&b, src + c, 8);
            a ^= b & kLowNibbles;
            std::memcpy(dst + c, &a, 8);
          }
          // The remaining pixels, fewer than eight.
          for (; c < w; ++c) dst[c] = static_cast<std::uint8_t>(dst[c] ^ (src[c] & 15));
        }
      } else {
        // Putting the same image twice at one place restores what was there before.
        put([](std::uint8_t d, std::uint8_t v) { return static_cast<std::uint8_t>(d ^ v); });
      }
      break;
    case OrPut:
      put([](std::uint8_t d, std::uint8_t v) { return static_cast<std::uint8_t>(d | v); });
      break;
    case AndPut:
      // Image pixels of 0 clear the screen, and those with all colour bits set leave it unchanged.
      put([](std::uint8_t d, std::uint8_t v) { return static_cast<std::uint8_t>(d & v); });
      break;
    default:
      // Draws the image in inverted colours and ignores the screen: with 16 colours 5 becomes 10,
      // with two 0 and 1 change places.
      put([maxColor](std::uint8_t, std::uint8_t v) {
        return static_cast<std::uint8_t>(v ^ maxColor);
      });
      break;
  }
  // rows, not h: the reported area ends at the last row drawn.
  MarkAreaChanged(ScreenArea{x, y, static_cast<int>(x + w - 1), static_cast<int>(y + rows - 1)});
}

// Puts this module's own variables back to their starting values, the cached outlines included.
// The mode and framebuffer in Video are not touched.
void ResetGraph() {
  gResult = grOk;
  gFileName.clear();
  gState = DrawState{};
  for (OutlineCache& outline : gOutlines) outline = OutlineCache{};
  gOutlineNext = 0;
}
