#include "picture/picture_render.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "common/parallel_ranges.h"
#include "picture/picture_loading.h"
#include "picture/projective_map.h"

namespace picture {

namespace {

// The most picture pixels a box averages along one axis; views made by FitView and ZoomView
// stay below it (a fitted 32768-pixel side gives 69), so it only bounds a caller's own view.
// 90 rows of 255 fit the 16 bits a channel has in the column sums.
constexpr int kMaxBox = 90;
// The reduced copies: at most this many, and copy L is built from one at most kLevelsAStep
// below it, so that a pixel's sums of 4^kLevelsAStep values of 255 fit 32 bits.
constexpr int kMostLevels = 15;
constexpr int kLevelsAStep = 4;
// Window pixels a thread draws at the least: below it a thread's start costs more than it saves.
constexpr std::size_t kLeastPixelsAThread = 1 << 16;
// Window pixels a side of the tiles that choose their copy through a projective view.
constexpr int kTile = 32;
// Lines of a view drawn between calls of its BandDrawn: 32 rows of a window 1280 wide hold
// 160 KB, which the processor's cache keeps for the caller to read.
constexpr int kBandLines = 32;

// Window pixel (x, y) covers oriented picture [originX + x * stepX, originX + (x+1) * stepX)
// by [originY + y * stepY, ...).
struct Mapping {
  double originX = 0, originY = 0, stepX = 1, stepY = 1;
};

// A window axis mapped onto the stored axis it runs along: window coordinate t lies at
// oriented coordinate origin + t * step, and oriented pixel i is stored pixel i, or size-1-i
// when the axis runs backwards. Spans and taps are found in oriented coordinates and only
// then turned round, so a turned picture draws exactly as the same picture stored upright.
struct Axis {
  double origin = 0, step = 1;
  bool flip = false;
  int size = 0;  // pixels along the axis
};

// For a finite value: clamped to [low, high] first, so the conversion is always defined.
int ClampToInt(double value, int low, int high) {
  if (!(value > low)) return low;
  if (!(value < high)) return high;
  return static_cast<int>(value);
}

struct Span {
  int low = 0, high = 0;  // stored pixels [low, high), empty when low >= high
};

// The pixels whose centres window pixel w covers along the axis.
Span MakeSpan(const Axis& axis, int w) {
  const double a = axis.origin + w * axis.step, b = axis.origin + (w + 1.0) * axis.step;
  Span span{ClampToInt(std::ceil(a - 0.5), 0, axis.size),
            ClampToInt(std::ceil(b - 0.5), 0, axis.size)};
  if (span.high - span.low > kMaxBox) {
    span.low += (span.high - span.low - kMaxBox) / 2;
    span.high = span.low + kMaxBox;
  }
  if (axis.flip && span.low < span.high) span = {axis.size - span.high, axis.size - span.low};
  return span;
}

struct Tap {
  int first = 0, second = 0;  // stored pixels either side of the sample point
  std::uint32_t weight = 0;   // of second, 0..256
  bool inside = false;
};

// The bilinear neighbours of the centre of window pixel w along the axis.
Tap MakeTap(const Axis& axis, int w) {
  const double s = axis.origin + (w + 0.5) * axis.step;
  if (!(s >= 0 && s < axis.size)) return {};
  const double t = s - 0.5;  // pixel i's centre is at t = i
  const double below = std::floor(t);
  const int index = ClampToInt(below, -1, axis.size - 1);
  Tap tap;
  tap.first = std::max(index, 0);
  tap.second = std::min(index + 1, axis.size - 1);
  tap.weight = static_cast<std::uint32_t>((t - below) * 256 + 0.5);
  tap.inside = true;
  if (axis.flip) {
    tap.first = axis.size - 1 - tap.first;
    tap.second = axis.size - 1 - tap.second;
  }
  return tap;
}

inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t redBlue =
      ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8 & 0xFF00FF;
  const std::uint32_t green = ((a & 0x00FF00) * v + (b & 0x00FF00) * w + 0x008000) >> 8 & 0x00FF00;
  return redBlue | green;
}

// Where the output goes: line i, run j is base[i * lineStride + j * runStride]. Lines follow
// the stored rows, runs the stored columns, so the picture is read along its rows whatever
// the orientation.
struct Target {
  std::uint32_t* base = nullptr;
  bool linesAcross = false;  // lines run across the window (a turned picture)
  std::ptrdiff_t lineStride = 0, runStride = 0;
  int lineFirst = 0, lineCount = 0, runFirst = 0, runCount = 0;
};

void BlackLine(const Target& target, int i) {
  std::uint32_t* out = target.base + i * target.lineStride;
  for (int j = 0; j < target.runCount; ++j) out[j * target.runStride] = 0;
}

// The column sums of count rows from in, each byte (a channel of a pixel) on its own, two
// rows a pass where it can: the sums are read and written half as often, and the picture's
// rows stream through once.
void SumRows(const std::uint8_t* in, std::size_t rowBytes, int count, std::size_t bytes,
             std::uint16_t* sums) {
  int row = 0;
  if (count % 2 == 1) {
    std::copy_n(in, bytes, sums);
    row = 1;
  } else {
    std::fill_n(sums, bytes, 0);
  }
  for (; row < count; row += 2) {
    const std::uint8_t* a = in + static_cast<std::size_t>(row) * rowBytes;
    const std::uint8_t* b = a + rowBytes;
    for (std::size_t k = 0; k < bytes; ++k)
      sums[k] = static_cast<std::uint16_t>(sums[k] + a[k] + b[k]);
  }
}

void RenderBox(const Picture& picture, const Axis& lineAxis, const Axis& runAxis,
               const Target& target) {
  std::vector<Span> runs(static_cast<std::size_t>(target.runCount));
  int columnLow = INT_MAX, columnHigh = 0, widest = 1;
  for (int j = 0; j < target.runCount; ++j) {
    const Span span = MakeSpan(runAxis, target.runFirst + j);
    runs[static_cast<std::size_t>(j)] = span;
    if (span.low >= span.high) continue;
    columnLow = std::min(columnLow, span.low);
    columnHigh = std::max(columnHigh, span.high);
    widest = std::max(widest, span.high - span.low);
  }
  if (columnLow >= columnHigh) {
    for (int i = 0; i < target.lineCount; ++i) BlackLine(target, i);
    return;
  }
  const std::size_t columns = static_cast<std::size_t>(columnHigh - columnLow);
  // Column sums of the rows under a line, a 16-bit sum a channel, which holds 90 rows of 255
  // and lets the compiler add eight at a time.
  std::vector<std::uint16_t> columnSums(columns * kPixelBytes);
  std::vector<std::uint64_t> inverse(static_cast<std::size_t>(widest) + 1);
  const std::size_t rowBytes = static_cast<std::size_t>(picture.storedWidth) * kPixelBytes;
  // A narrow band (the columns that come into the loupe's sight) reads a few pixels of each of
  // many rows, every row on a page of its own: the rows of a line a few ahead are asked for
  // while one is summed, so that their misses overlap (the loupe drawn at a pointer motion in
  // 93 us instead of 150, in turns in the window).
  const bool narrow = columns <= 64;
  constexpr int kLinesAhead = 4;
  for (int i = 0; i < target.lineCount; ++i) {
    const Span rows = MakeSpan(lineAxis, target.lineFirst + i);
    if (narrow && i + kLinesAhead < target.lineCount) {
      const Span ahead = MakeSpan(lineAxis, target.lineFirst + i + kLinesAhead);
      for (int row = ahead.low; row < ahead.high && row < ahead.low + 4; ++row) {
        const std::uint8_t* next =
            PixelRow(picture, row) + static_cast<std::size_t>(columnLow) * kPixelBytes;
        for (std::size_t k = 0; k < columns * kPixelBytes; k += 64) __builtin_prefetch(next + k);
        __builtin_prefetch(next + columns * kPixelBytes - 1);
      }
    }
    if (rows.low >= rows.high) {
      BlackLine(target, i);
      continue;
    }
    const std::uint8_t* in =
        PixelRow(picture, rows.low) + static_cast<std::size_t>(columnLow) * kPixelBytes;
    const std::uint16_t* sums = columnSums.data();
    SumRows(in, rowBytes, rows.high - rows.low, columnSums.size(), columnSums.data());
    // 2^24 / count, so a mean is a multiplication and a shift.
    const std::uint64_t height = static_cast<std::uint64_t>(rows.high - rows.low);
    for (std::size_t n = 1; n < inverse.size(); ++n)
      inverse[n] = ((1u << 24) + height * n / 2) / (height * n);
    std::uint32_t* out = target.base + i * target.lineStride;
    for (int j = 0; j < target.runCount; ++j) {
      const Span span = runs[static_cast<std::size_t>(j)];
      std::uint32_t value = 0;
      if (span.low < span.high) {
        std::uint32_t red = 0, greenTotal = 0, blue = 0;  // at most 90 * 90 * 255
        for (int k = span.low - columnLow; k < span.high - columnLow; ++k) {
          const std::uint16_t* sum = sums + static_cast<std::size_t>(k) * kPixelBytes;
          blue += sum[0];
          greenTotal += sum[1];
          red += sum[2];
        }
        const std::uint64_t scale = inverse[static_cast<std::size_t>(span.high - span.low)];
        const auto mean = [scale](std::uint32_t channel) {
          const std::uint64_t m = (channel * scale + (1u << 23)) >> 24;
          return static_cast<std::uint32_t>(m > 255 ? 255 : m);
        };
        value = mean(red) << 16 | mean(greenTotal) << 8 | mean(blue);
      }
      out[j * target.runStride] = value;
    }
  }
}

// One stored row interpolated along the run axis, kept while the next window lines need it.
struct Interpolated {
  int row = -1;  // the stored row it was made from; -1: nothing yet
  std::vector<std::uint32_t> pixels;
};

// Picture pixel i of a stored row.
inline std::uint32_t PixelOf(const std::uint8_t* row, int i) {
  return ReadPixel(row + static_cast<std::ptrdiff_t>(i) * kPixelBytes);
}

void InterpolateRow(const std::uint8_t* row, const std::vector<Tap>& runs,
                    std::vector<std::uint32_t>& out) {
  for (std::size_t j = 0; j < runs.size(); ++j)
    out[j] = runs[j].inside
                 ? Lerp(PixelOf(row, runs[j].first), PixelOf(row, runs[j].second), runs[j].weight)
                 : 0;
}

void RenderBilinear(const Picture& picture, const Axis& lineAxis, const Axis& runAxis,
                    const Target& target) {
  std::vector<Tap> runs(static_cast<std::size_t>(target.runCount));
  int columnLow = INT_MAX, columnHigh = 0;
  for (int j = 0; j < target.runCount; ++j) {
    const Tap tap = MakeTap(runAxis, target.runFirst + j);
    runs[static_cast<std::size_t>(j)] = tap;
    if (!tap.inside) continue;
    columnLow = std::min({columnLow, tap.first, tap.second});
    columnHigh = std::max({columnHigh, tap.first + 1, tap.second + 1});
  }
  const std::size_t count = runs.size();
  // Interpolation goes along the window's x first, so that a turned picture rounds as the
  // same picture stored upright does: along the rows when lines are window rows, else
  // between the two rows of each line first.
  Interpolated upperRow, lowerRow;
  upperRow.pixels.resize(count);
  lowerRow.pixels.resize(count);
  std::vector<std::uint32_t> between(target.linesAcross && columnLow < columnHigh
                                         ? static_cast<std::size_t>(columnHigh - columnLow)
                                         : 0);
  for (int i = 0; i < target.lineCount; ++i) {
    const Tap rows = MakeTap(lineAxis, target.lineFirst + i);
    if (!rows.inside || columnLow >= columnHigh) {
      BlackLine(target, i);
      continue;
    }
    const std::uint8_t* upper = PixelRow(picture, rows.first);
    const std::uint8_t* lower = PixelRow(picture, rows.second);
    std::uint32_t* out = target.base + i * target.lineStride;
    if (target.linesAcross) {
      for (int k = columnLow; k < columnHigh; ++k)
        between[static_cast<std::size_t>(k - columnLow)] =
            Lerp(PixelOf(upper, k), PixelOf(lower, k), rows.weight);
      for (std::size_t j = 0; j < count; ++j) {
        const Tap tap = runs[j];
        out[static_cast<std::ptrdiff_t>(j) * target.runStride] =
            tap.inside ? Lerp(between[static_cast<std::size_t>(tap.first - columnLow)],
                              between[static_cast<std::size_t>(tap.second - columnLow)], tap.weight)
                       : 0;
      }
      continue;
    }
    // The next line mostly needs the rows this one used.
    if (lowerRow.row == rows.first) std::swap(upperRow, lowerRow);
    if (upperRow.row != rows.first) {
      InterpolateRow(upper, runs, upperRow.pixels);
      upperRow.row = rows.first;
    }
    const std::uint32_t* top = upperRow.pixels.data();
    if (rows.weight == 0) {
      std::copy(top, top + count, out);
      continue;
    }
    if (lowerRow.row != rows.second) {
      InterpolateRow(lower, runs, lowerRow.pixels);
      lowerRow.row = rows.second;
    }
    const std::uint32_t* bottom = lowerRow.pixels.data();
    for (std::size_t j = 0; j < count; ++j) out[j] = Lerp(top[j], bottom[j], rows.weight);
  }
}

WindowRect Clip(WindowRect rect, int width, int height) {
  const long left = std::max(rect.x, 0), top = std::max(rect.y, 0);
  const long right = std::min(static_cast<long>(rect.x) + rect.width, static_cast<long>(width));
  const long bottom = std::min(static_cast<long>(rect.y) + rect.height, static_cast<long>(height));
  if (right <= left || bottom <= top) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
          static_cast<int>(bottom - top)};
}

bool Usable(const PixelBuffer& buffer) {
  return buffer.pixels != nullptr && buffer.width > 0 && buffer.height > 0 &&
         buffer.pitch % 4 == 0 && buffer.pitch / 4 >= buffer.width;
}

std::uint32_t* PixelAt(const PixelBuffer& buffer, int x, int y) {
  return buffer.pixels + y * (buffer.pitch / 4) + x;
}

void Fill(const PixelBuffer& out, WindowRect rect, std::uint32_t colour) {
  rect = Clip(rect, out.width, out.height);
  for (int y = rect.y; y < rect.y + rect.height; ++y)
    std::fill_n(PixelAt(out, rect.x, y), rect.width, colour);
}

// Which stored axes run against the oriented ones (see MapOrientedToStored).
bool StoredXReversed(int orientation) {
  return orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
}
bool StoredYReversed(int orientation) {
  return orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
}

// Where a copy's blocks begin: at the oriented picture's origin, so that a turned picture's
// copies hold what the same picture stored upright has in its own. Along a stored axis that runs
// backwards the first stored block is the short one, begun this many pixels before the edge.
int BlockPad(int size, int reducedSize, int factor, bool reversed) {
  return reversed ? reducedSize * factor - size : 0;
}

// Copy `to` of the picture, the mean of factor x factor pixels of `from` (the blocks at the
// far edges of a size that does not divide take what there is).
void Reduce(const Picture& from, int factor, Picture& to) {
  to.storedWidth = (from.storedWidth + factor - 1) / factor;
  to.storedHeight = (from.storedHeight + factor - 1) / factor;
  to.orientation = from.orientation;
  const bool transposed = from.orientation >= 5 && from.orientation <= 8;
  to.width = transposed ? to.storedHeight : to.storedWidth;
  to.height = transposed ? to.storedWidth : to.storedHeight;
  to.pixels = NewPixels(static_cast<std::size_t>(to.storedWidth) *
                        static_cast<std::size_t>(to.storedHeight));
  const int padX =
      BlockPad(from.storedWidth, to.storedWidth, factor, StoredXReversed(to.orientation));
  const int padY =
      BlockPad(from.storedHeight, to.storedHeight, factor, StoredYReversed(to.orientation));
  const std::size_t inBytes = static_cast<std::size_t>(from.storedWidth) * kPixelBytes;
  const std::size_t outWidth = static_cast<std::size_t>(to.storedWidth);
  common::ForRanges(
      static_cast<std::size_t>(to.storedHeight),
      kLeastPixelsAThread / std::max<std::size_t>(1, outWidth),
      [&](std::size_t, std::size_t first, std::size_t last) {
        // A sum a channel of each column, over the rows of a block.
        std::vector<std::uint32_t> sums(inBytes);
        for (std::size_t j = first; j < last; ++j) {
          const int top = std::max(0, static_cast<int>(j) * factor - padY);
          const int bottom = std::min(from.storedHeight, (static_cast<int>(j) + 1) * factor - padY);
          std::fill(sums.begin(), sums.end(), 0);
          for (int row = top; row < bottom; ++row) {
            const std::uint8_t* in = PixelRow(from, row);
            for (std::size_t k = 0; k < inBytes; ++k) sums[k] += in[k];
          }
          std::uint8_t* out = PixelRow(to, static_cast<int>(j));
          const std::uint32_t rows = static_cast<std::uint32_t>(bottom - top);
          for (std::size_t i = 0; i < outWidth; ++i) {
            const int left = std::max(0, static_cast<int>(i) * factor - padX);
            const int right = std::min(from.storedWidth, (static_cast<int>(i) + 1) * factor - padX);
            const std::uint32_t count = rows * static_cast<std::uint32_t>(right - left);
            std::uint32_t total[kPixelBytes] = {};
            for (int k = left; k < right; ++k) {
              const std::uint32_t* column = sums.data() + static_cast<std::size_t>(k) * kPixelBytes;
              for (int c = 0; c < kPixelBytes; ++c) total[c] += column[c];
            }
            for (int c = 0; c < kPixelBytes; ++c)
              out[i * kPixelBytes + static_cast<std::size_t>(c)] =
                  static_cast<std::uint8_t>((total[c] + count / 2) / count);
          }
        }
      });
}

// A view that keeps the axes averages boxes of the picture itself up to this many pixels a
// side: a fitted 24-megapixel picture (4.7 a side) reads no copy, so none is held beside the
// picture (4.4 MB); it is drawn in 5 ms instead of 2 from copy 2 (grupmark_picture_bench).
constexpr double kLeastStepOfACopyAlongAxes = 8;

// The copy that a view stepping step picture pixels a window pixel reads: the one it steps 1
// to 2 pixels at a time, and the picture itself below least.
int ChooseLevel(const Picture& picture, double step, double least) {
  if (!(step >= least)) return 0;
  int level = std::min(kMostLevels, static_cast<int>(std::log2(std::min(step, 1e9))));
  // No copy smaller than a pixel a side.
  while (level > 0 && (std::max(picture.storedWidth, picture.storedHeight) >> level) < 1) --level;
  return level;
}

// The copy a view along the axes reads at step: while the picture's pixels are still coming,
// the copy its first view was given for them (StartLoadingPicture's), where that steps 1 to 2
// pixels at a time, instead of waiting for them.
int LevelAlongAxes(const Picture& picture, const PictureLevels& levels, double step) {
  const int level = ChooseLevel(picture, step, kLeastStepOfACopyAlongAxes);
  if (level > 0 || !PixelsComing(picture) || levels.source != picture.pixels.get()) return level;
  const int standIn = ChooseLevel(picture, step, 2);
  return standIn > 0 && levels.reduced[static_cast<std::size_t>(standIn) - 1].pixels != nullptr
             ? standIn
             : 0;
}

// Lines [first, first + count) of the target as a target of their own.
Target Lines(const Target& target, int first, int count) {
  Target part = target;
  part.base = target.base + first * target.lineStride;
  part.lineFirst = target.lineFirst + first;
  part.lineCount = count;
  return part;
}

// A view that keeps the picture's axes: the box filter or the bilinear interpolation of the
// copy it needs, along the stored rows.
void RenderAlongAxes(const Picture& picture, PictureLevels& levels, const Mapping& mapping,
                     const PixelBuffer& out, WindowRect rect, const BandDrawn* drawn) {
  const int level = LevelAlongAxes(picture, levels, std::min(mapping.stepX, mapping.stepY));
  const Picture& source = PictureLevel(picture, levels, level);
  // A copy's pixels are blocks of the oriented picture: its oriented coordinates are the
  // picture's divided by the block's side.
  const double unit = std::ldexp(1.0, level);
  const int o = source.orientation;
  const bool transposed = o >= 5 && o <= 8;
  const int w = source.storedWidth, h = source.storedHeight;
  // Which window axis runs along the stored rows, and whether it runs backwards.
  Axis runAxis, lineAxis;
  if (!transposed) {
    runAxis = {mapping.originX / unit, mapping.stepX / unit, StoredXReversed(o), w};
    lineAxis = {mapping.originY / unit, mapping.stepY / unit, StoredYReversed(o), h};
  } else {
    runAxis = {mapping.originY / unit, mapping.stepY / unit, StoredXReversed(o), w};
    lineAxis = {mapping.originX / unit, mapping.stepX / unit, StoredYReversed(o), h};
  }
  const std::ptrdiff_t pitch = out.pitch / 4;
  Target target;
  target.base = PixelAt(out, rect.x, rect.y);
  if (!transposed) {
    target.lineStride = pitch, target.runStride = 1;
    target.lineFirst = rect.y, target.lineCount = rect.height;
    target.runFirst = rect.x, target.runCount = rect.width;
  } else {
    target.linesAcross = true;
    target.lineStride = 1, target.runStride = pitch;
    target.lineFirst = rect.x, target.lineCount = rect.width;
    target.runFirst = rect.y, target.runCount = rect.height;
  }
  const bool box = runAxis.step > 1 && lineAxis.step > 1;
  // Told of, a band of lines at a time, while they are still in the processor's cache.
  const int band = drawn != nullptr ? kBandLines : target.lineCount;
  common::ForRanges(static_cast<std::size_t>(target.lineCount),
                    kLeastPixelsAThread / static_cast<std::size_t>(target.runCount),
                    [&](std::size_t, std::size_t first, std::size_t last) {
                      for (int from = static_cast<int>(first); from < static_cast<int>(last);
                           from += band) {
                        const int count = std::min(band, static_cast<int>(last) - from);
                        const Target part = Lines(target, from, count);
                        if (box)
                          RenderBox(source, lineAxis, runAxis, part);
                        else
                          RenderBilinear(source, lineAxis, runAxis, part);
                        if (drawn == nullptr) continue;
                        (*drawn)(transposed ? WindowRect{rect.x + from, rect.y, count, rect.height}
                                            : WindowRect{rect.x, rect.y + from, rect.width, count});
                      }
                    });
}

// Picture pixels a window pixel steps at window point (x, y) through m: the longer of the
// two axes' steps.
double StepAt(const double m[9], double x, double y) {
  const double w = m[6] * x + m[7] * y + m[8];
  if (!(std::fabs(w) > 1e-300)) return 1e9;
  const double u = (m[0] * x + m[1] * y + m[2]) / w, v = (m[3] * x + m[4] * y + m[5]) / w;
  const double ux = (m[0] - u * m[6]) / w, uy = (m[1] - u * m[7]) / w;
  const double vx = (m[3] - v * m[6]) / w, vy = (m[4] - v * m[7]) / w;
  const double step = std::max(std::hypot(ux, vx), std::hypot(uy, vy));
  return std::isfinite(step) ? step : 1e9;
}

// The bilinear interpolation of source at the point whose coordinates less half a pixel are
// (fu, fv) in 1/256 of a pixel, inside [-128, 256 * size - 128) on both axes.
inline std::uint32_t SampleFixed(const Picture& source, int fu, int fv) {
  const int iu = fu >> 8, iv = fv >> 8;  // -1 for the outer half of the first pixel
  const auto wu = static_cast<std::uint32_t>(fu & 255), wv = static_cast<std::uint32_t>(fv & 255);
  const int u0 = std::max(iu, 0), u1 = std::min(iu + 1, source.storedWidth - 1);
  const std::uint8_t* top = PixelRow(source, std::max(iv, 0));
  const std::uint8_t* bottom = PixelRow(source, std::min(iv + 1, source.storedHeight - 1));
  return Lerp(Lerp(PixelOf(top, u0), PixelOf(top, u1), wu),
              Lerp(PixelOf(bottom, u0), PixelOf(bottom, u1), wu), wv);
}

// Window pixels along a row whose exact map is found at every kSpan-th: in between, linear
// (the map's curvature over so few pixels moves a sample by well under a hundredth of a pixel),
// which saves a division and two conversions a pixel: a view through a plane in half the time.
constexpr int kSpan = 16;

// The point under window point (x, y) through m, less half a pixel, in 1/256 of a pixel; false
// beyond the horizon or far off the copy, where no fixed point holds it.
bool FixedPoint(const double m[9], double x, double y, double& fu, double& fv) {
  const double w = m[6] * x + m[7] * y + m[8];
  if (!(w > 0)) return false;
  fu = ((m[0] * x + m[1] * y + m[2]) / w - 0.5) * 256;
  fv = ((m[3] * x + m[4] * y + m[5]) / w - 0.5) * 256;
  constexpr double kFar = 1 << 28;
  return fu > -kFar && fu < kFar && fv > -kFar && fv < kFar;  // also false for NaN
}

// One run of a window row through the projective map m onto stored copy source: the bilinear
// interpolation at each window pixel's centre, black where no picture lies or beyond the
// horizon.
void SampleRun(const Picture& source, const double m[9], int x0, int x1, int y,
               std::uint32_t* out) {
  const int limitU = source.storedWidth * 256 - 128, limitV = source.storedHeight * 256 - 128;
  const double cy = y + 0.5;
  for (int x = x0; x < x1; x += kSpan) {
    const int end = std::min(x1, x + kSpan);
    double u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    if (!FixedPoint(m, x + 0.5, cy, u0, v0) || !FixedPoint(m, end + 0.5, cy, u1, v1)) {
      // Near the horizon or far off: each pixel on its own.
      for (int i = x; i < end; ++i) {
        double fu = 0, fv = 0;
        const bool inside = FixedPoint(m, i + 0.5, cy, fu, fv) && fu >= -128 && fu < limitU &&
                            fv >= -128 && fv < limitV;
        out[i - x0] = inside ? SampleFixed(source, static_cast<int>(std::floor(fu)),
                                           static_cast<int>(std::floor(fv)))
                             : 0;
      }
      continue;
    }
    // In 1/65536 of a 1/256 pixel, so that the steps add up without drifting.
    const auto start = [](double f) { return static_cast<std::int64_t>(std::floor(f * 65536)); };
    std::int64_t u = start(u0), v = start(v0);
    const std::int64_t du = (start(u1) - u) / (end - x), dv = (start(v1) - v) / (end - x);
    const std::int64_t lowU = -128LL << 16, highU = static_cast<std::int64_t>(limitU) << 16;
    const std::int64_t lowV = -128LL << 16, highV = static_cast<std::int64_t>(limitV) << 16;
    for (int i = x; i < end; ++i, u += du, v += dv) {
      out[i - x0] = u >= lowU && u < highU && v >= lowV && v < highV
                        ? SampleFixed(source, static_cast<int>(u >> 16), static_cast<int>(v >> 16))
                        : 0;
    }
  }
}

// A projective view: tiles of the window, each through the copy it steps 1 to 2 pixels at a
// time (the picture itself where it steps less than 2).
void RenderProjective(const Picture& picture, PictureLevels& levels, const double map[9],
                      const PixelBuffer& out, WindowRect rect, const BandDrawn* drawn) {
  double toStored[9], m[9];
  OrientedToStoredMap(picture, toStored);
  MultiplyMaps(toStored, map, m);
  const int columns = (rect.width + kTile - 1) / kTile, rows = (rect.height + kTile - 1) / kTile;
  std::vector<int> tileLevels(static_cast<std::size_t>(columns) * rows);
  int most = 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const double x = rect.x + std::min(rect.width, c * kTile + kTile / 2);
      const double y = rect.y + std::min(rect.height, r * kTile + kTile / 2);
      const int level = ChooseLevel(picture, StepAt(m, x, y), 2);
      tileLevels[static_cast<std::size_t>(r * columns + c)] = level;
      most = std::max(most, level);
    }
  }
  // Made before the threads start: they only read them.
  std::vector<const Picture*> sources(static_cast<std::size_t>(most) + 1);
  std::vector<std::array<double, 9>> maps(sources.size());
  for (int level = 0; level <= most; ++level) {
    bool used = false;
    for (int l : tileLevels) used = used || l == level;
    if (!used) continue;
    const Picture& source = PictureLevel(picture, levels, level);
    sources[static_cast<std::size_t>(level)] = &source;
    // Stored picture coordinates to the copy's, whose blocks begin at the oriented origin.
    const int factor = 1 << level;
    const double shrink = 1.0 / factor;
    const double padX = BlockPad(picture.storedWidth, source.storedWidth, factor,
                                 StoredXReversed(picture.orientation));
    const double padY = BlockPad(picture.storedHeight, source.storedHeight, factor,
                                 StoredYReversed(picture.orientation));
    const double toLevel[9] = {shrink, 0, padX * shrink, 0, shrink, padY * shrink, 0, 0, 1};
    MultiplyMaps(toLevel, m, maps[static_cast<std::size_t>(level)].data());
  }
  common::ForRanges(
      static_cast<std::size_t>(rows),
      std::max<std::size_t>(1,
                            kLeastPixelsAThread / (static_cast<std::size_t>(kTile) * rect.width)),
      [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
          const int y0 = rect.y + static_cast<int>(r) * kTile;
          const int y1 = std::min(rect.y + rect.height, y0 + kTile);
          for (int c = 0; c < columns; ++c) {
            const int level =
                tileLevels[r * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)];
            const int x0 = rect.x + c * kTile, x1 = std::min(rect.x + rect.width, x0 + kTile);
            for (int y = y0; y < y1; ++y)
              SampleRun(*sources[static_cast<std::size_t>(level)],
                        maps[static_cast<std::size_t>(level)].data(), x0, x1, y,
                        PixelAt(out, x0, y));
          }
          if (drawn != nullptr) (*drawn)(WindowRect{rect.x, y0, rect.width, y1 - y0});
        }
      });
}

// A map from window to picture that keeps the axes, and is drawn along them.
bool AlongAxes(const double map[9]) {
  return KeepsAxes(map) && map[0] > 0 && map[4] > 0 && map[0] < 1e6 && map[4] < 1e6;
}

// Window pixels of rect through map, which takes window coordinates to oriented picture ones.
void RenderMapped(const Picture& picture, PictureLevels& levels, const double map[9],
                  const PixelBuffer& out, WindowRect rect, const BandDrawn* drawn = nullptr) {
  if (!Usable(out)) return;
  rect = Clip(rect, out.width, out.height);
  if (rect.width == 0) return;
  bool sane = picture.pixels != nullptr && picture.storedWidth > 0 && picture.storedHeight > 0;
  for (int i = 0; i < 9; ++i) sane = sane && std::isfinite(map[i]) && std::fabs(map[i]) < 1e12;
  if (!sane) {
    Fill(out, rect, 0);
    if (drawn != nullptr) (*drawn)(rect);
    return;
  }
  if (AlongAxes(map)) {
    RenderAlongAxes(picture, levels, {map[2], map[5], map[0], map[4]}, out, rect, drawn);
    return;
  }
  RenderProjective(picture, levels, map, out, rect, drawn);
}

}  // namespace

namespace {

void TakeLevels(const Picture& picture, PictureLevels& levels) {
  if (levels.source != picture.pixels.get() || levels.reduced.size() != kMostLevels) {
    // All the places at once: a copy once made never moves, so the references to it hold.
    levels.reduced.clear();
    levels.reduced.resize(kMostLevels);
    levels.source = picture.pixels.get();
  }
}

}  // namespace

void KeepReducedCopy(const Picture& picture, PictureLevels& levels, int level, Picture copy) {
  TakeLevels(picture, levels);
  if (level >= 1 && level <= kMostLevels)
    levels.reduced[static_cast<std::size_t>(level) - 1] = std::move(copy);
}

void LetGoOfUnreadCopies(const Picture& picture, PictureLevels& levels, const PictureView& view,
                         int scale) {
  if (scale < 1 || levels.source != picture.pixels.get() || !PixelsNearlyIn(picture)) return;
  double map[9];
  WindowToPictureMap(view, scale, map);
  if (!AlongAxes(map)) return;
  const int read = ChooseLevel(picture, std::min(map[0], map[4]), kLeastStepOfACopyAlongAxes);
  for (std::size_t level = 1; level <= levels.reduced.size(); ++level)
    if (static_cast<int>(level) != read) levels.reduced[level - 1] = Picture{};
}

const Picture& PictureLevel(const Picture& picture, PictureLevels& levels, int level) {
  TakeLevels(picture, levels);
  level = std::min(level, kMostLevels);
  if (level <= 0 || picture.pixels == nullptr) {
    AwaitPixels(picture);
    return picture;
  }
  Picture& wanted = levels.reduced[static_cast<std::size_t>(level) - 1];
  if (wanted.pixels != nullptr) return wanted;
  int below = level - 1;
  while (below > 0 && levels.reduced[static_cast<std::size_t>(below) - 1].pixels == nullptr)
    --below;
  // Copies between, where the step from the one below would be too large for the sums.
  if (level - below > kLevelsAStep) PictureLevel(picture, levels, level - kLevelsAStep);
  below = level - 1;
  while (below > 0 && levels.reduced[static_cast<std::size_t>(below) - 1].pixels == nullptr)
    --below;
  if (below == 0) AwaitPixels(picture);
  const Picture& from = below == 0 ? picture : levels.reduced[static_cast<std::size_t>(below) - 1];
  Reduce(from, 1 << (level - below), wanted);
  return wanted;
}

void RenderView(const Picture& picture, PictureLevels& levels, const PictureView& view, int scale,
                const PixelBuffer& out, WindowRect rect, const BandDrawn& drawn) {
  if (scale < 1) return;
  double map[9];
  WindowToPictureMap(view, scale, map);
  RenderMapped(picture, levels, map, out, rect, drawn ? &drawn : nullptr);
}

void RenderView(const Picture& picture, const PictureView& view, int scale, const PixelBuffer& out,
                WindowRect rect) {
  PictureLevels levels;
  RenderView(picture, levels, view, scale, out, rect);
}

namespace {

bool CoversText(const ScreenLayer* screen, int x, int y, int size) {
  if (screen == nullptr || screen->textCells == nullptr) return false;
  const int cellHeight = std::max(1, screen->cellHeight);
  const int rows = (kScreenHeight + cellHeight - 1) / cellHeight;
  for (int row = y / cellHeight; row <= (y + size - 1) / cellHeight && row < rows; ++row)
    for (int column = x / 8; column <= (x + size - 1) / 8 && column < kScreenWidth / 8; ++column)
      if (screen->textCells[row * (kScreenWidth / 8) + column] != 0) return true;
  return false;
}

}  // namespace

WindowRect PlaceLoupe(int scale, int cx, int cy, const ScreenLayer* screen) {
  const int size = kLoupeSize, margin = kLoupeMargin;
  const int left = margin, right = kScreenWidth - margin - size;
  const int top = margin, bottom = kScreenHeight - margin - size;
  // The corner farthest from the intersection first, then the others by their distance.
  struct Corner {
    int x, y;
    long distance;
  };
  Corner corners[4] = {{left, top, 0}, {right, top, 0}, {right, bottom, 0}, {left, bottom, 0}};
  for (Corner& c : corners) {
    const long dx = (c.x < kScreenWidth / 2 ? 0 : kScreenWidth - 1) - static_cast<long>(cx);
    const long dy = (c.y < kScreenHeight / 2 ? 0 : kScreenHeight - 1) - static_cast<long>(cy);
    c.distance = dx * dx + dy * dy;
  }
  const int farthestX = cx < kScreenWidth / 2 ? right : left;
  const int farthestY = cy < kScreenHeight / 2 ? bottom : top;
  std::stable_sort(corners, corners + 4, [&](const Corner& a, const Corner& b) {
    const bool aFirst = a.x == farthestX && a.y == farthestY;
    const bool bFirst = b.x == farthestX && b.y == farthestY;
    if (aFirst != bFirst) return aFirst;
    return a.distance > b.distance;
  });
  Corner chosen = corners[0];
  for (const Corner& c : corners) {
    const bool coversIntersection =
        cx >= c.x - 1 && cx <= c.x + size && cy >= c.y - 1 && cy <= c.y + size;
    if (!coversIntersection && !CoversText(screen, c.x, c.y, size)) {
      chosen = c;
      break;
    }
  }
  return {chosen.x * scale, chosen.y * scale, size * scale, size * scale};
}

namespace {

// Moves image's pixels so that pixel (x, y) shows what (x + dx, y + dy) showed.
void ScrollLoupeImage(LoupeImage& image, int dx, int dy) {
  const int size = image.size, keep = size - std::abs(dx);
  const auto row = [&](int y) { return image.pixels.data() + static_cast<std::size_t>(y) * size; };
  const auto move = [&](int y) {
    std::memmove(row(y) + std::max(0, -dx), row(y + dy) + std::max(0, dx),
                 static_cast<std::size_t>(keep) * sizeof(std::uint32_t));
  };
  if (dy >= 0) {
    for (int y = 0; y + dy < size; ++y) move(y);
  } else {
    for (int y = size - 1; y + dy >= 0; --y) move(y);
  }
}

// Brings kept up to the loupe of this picture, view, magnification and intersection.
void UpdateLoupeImage(const Picture& picture, PictureLevels& levels, const PictureView& view,
                      int scale, int cx, int cy, int magnification, int size, LoupeImage& kept) {
  const PicturePoint point = MapScreenToView(view, cx, cy);
  const double step = view.factor / (scale * magnification);
  // The point under the intersection's centre at the centre of the image.
  const double originX = point.x - size / 2.0 * step, originY = point.y - size / 2.0 * step;
  const bool same = kept.size == size && kept.step == step && kept.source == picture.pixels.get() &&
                    std::equal(view.toPicture, view.toPicture + 9, kept.toPicture);
  const double shiftX = same ? (originX - kept.originX) / step : 0;
  const double shiftY = same ? (originY - kept.originY) / step : 0;
  const bool whole = std::fabs(shiftX - std::round(shiftX)) < 1e-6 &&
                     std::fabs(shiftY - std::round(shiftY)) < 1e-6 && std::fabs(shiftX) < size &&
                     std::fabs(shiftY) < size;
  if (!same) {
    kept.pixels.assign(static_cast<std::size_t>(size) * size, 0);
    kept.size = size;
    kept.step = step;
    kept.source = picture.pixels.get();
    std::copy(view.toPicture, view.toPicture + 9, kept.toPicture);
  }
  const PixelBuffer buffer{kept.pixels.data(), size, size,
                           static_cast<std::ptrdiff_t>(size * sizeof(std::uint32_t))};
  kept.originX = originX;
  kept.originY = originY;
  const double toView[9] = {step, 0, originX, 0, step, originY, 0, 0, 1};
  double map[9];
  MultiplyMaps(view.toPicture, toView, map);
  if (!same || !whole) {
    RenderMapped(picture, levels, map, buffer, {0, 0, size, size});
    return;
  }
  const int dx = static_cast<int>(std::round(shiftX)), dy = static_cast<int>(std::round(shiftY));
  if (dx == 0 && dy == 0) return;
  ScrollLoupeImage(kept, dx, dy);
  // The columns and the rows that came into sight.
  if (dx != 0)
    RenderMapped(picture, levels, map, buffer, {dx > 0 ? size - dx : 0, 0, std::abs(dx), size});
  if (dy != 0)
    RenderMapped(picture, levels, map, buffer, {0, dy > 0 ? size - dy : 0, size, std::abs(dy)});
}

}  // namespace

void RenderLoupe(const Picture& picture, PictureLevels& levels, const PictureView& view, int scale,
                 int cx, int cy, int magnification, WindowRect place, LoupeImage& kept,
                 const PixelBuffer& out) {
  if (scale < 1 || !Usable(out)) return;
  magnification = std::clamp(magnification, kLeastLoupeMagnification, kMostLoupeMagnification);
  const WindowRect frame = place;
  const int thickness = std::max(1, scale / 2);
  const auto inset = [](WindowRect r, int by) {
    return WindowRect{r.x + by, r.y + by, r.width - 2 * by, r.height - 2 * by};
  };
  // The frame's two rings; the inside is all picture.
  const auto ring = [&](WindowRect r, std::uint32_t colour) {
    Fill(out, {r.x, r.y, r.width, thickness}, colour);
    Fill(out, {r.x, r.y + r.height - thickness, r.width, thickness}, colour);
    Fill(out, {r.x, r.y, thickness, r.height}, colour);
    Fill(out, {r.x + r.width - thickness, r.y, thickness, r.height}, colour);
  };
  ring(frame, 0);
  ring(inset(frame, thickness), 0xFFFFFF);
  const WindowRect inner = inset(frame, 2 * thickness);
  UpdateLoupeImage(picture, levels, view, scale, cx, cy, magnification, inner.width, kept);
  const WindowRect shown = Clip(inner, out.width, out.height);
  for (int y = shown.y; y < shown.y + shown.height; ++y)
    std::copy_n(kept.pixels.data() + static_cast<std::size_t>(y - inner.y) * kept.size +
                    (shown.x - inner.x),
                shown.width, PixelAt(out, shown.x, y));

  // An open cross, two window pixels thick, about the centre; its gap is one magnified screen
  // pixel, so the intersection pixel and its neighbours stay in sight.
  const int midX = inner.x + inner.width / 2, midY = inner.y + inner.height / 2;
  const int gap = magnification * scale;
  const int length = 2 * kLoupeMagnification * scale;
  const WindowRect arms[4] = {{midX - gap - length, midY - 1, length, 2},
                              {midX + gap, midY - 1, length, 2},
                              {midX - 1, midY - gap - length, 2, length},
                              {midX - 1, midY + gap, 2, length}};
  for (WindowRect arm : arms) {
    arm = Clip(arm, out.width, out.height);
    for (int y = arm.y; y < arm.y + arm.height; ++y) {
      std::uint32_t* p = PixelAt(out, arm.x, y);
      for (int x = 0; x < arm.width; ++x) p[x] = InvertPushed(p[x]);
    }
  }
}

void RenderLoupe(const Picture& picture, const PictureView& view, int scale, int cx, int cy,
                 const PixelBuffer& out) {
  PictureLevels levels;
  LoupeImage fresh;
  RenderLoupe(picture, levels, view, scale, cx, cy, kLoupeMagnification, PlaceLoupe(scale, cx, cy),
              fresh, out);
}

void ComposeScreen(const PixelBuffer& view, const ScreenLayer& screen, int scale,
                   const PixelBuffer& out, WindowRect rect) {
  if (scale < 1 || screen.indices == nullptr || !Usable(view) || !Usable(out)) return;
  rect = Clip(rect, std::min({out.width, view.width, kScreenWidth * scale}),
              std::min({out.height, view.height, kScreenHeight * scale}));
  const int columns = kScreenWidth / 8;
  const int cellHeight = std::max(1, screen.cellHeight);
  const int right = rect.x + rect.width, bottom = rect.y + rect.height;
  // A narrow area (a crosshair line down the window) reads and writes a row of each buffer on a
  // page of its own, all of them out of the caches: the rows a few ahead are asked for while one
  // is composed, so that their misses overlap (with the view on large pages, a pointer motion
  // over a picture took 288 to 308 us of processor time against main's 339 to 369, the medians
  // of three runs of the benchmark in turns).
  const bool narrow = rect.width <= 16;
  constexpr int kRowsAhead = 8;
  for (int y = rect.y; y < bottom; ++y) {
    if (narrow && y + kRowsAhead < bottom) {
      __builtin_prefetch(PixelAt(view, rect.x, y + kRowsAhead));
      __builtin_prefetch(PixelAt(view, right - 1, y + kRowsAhead));
      __builtin_prefetch(PixelAt(out, rect.x, y + kRowsAhead), 1);
      __builtin_prefetch(PixelAt(out, right - 1, y + kRowsAhead), 1);
    }
    const int sy = y / scale;
    const std::uint8_t* indices = screen.indices + sy * kScreenWidth;
    const std::uint8_t* cells =
        screen.textCells != nullptr ? screen.textCells + sy / cellHeight * columns : nullptr;
    const std::uint32_t* in = PixelAt(view, 0, y);
    std::uint32_t* to = PixelAt(out, 0, y);
    const int lastScreenPixel = (right + scale - 1) / scale;
    const auto background = [&](int sx) {
      return indices[sx] == 0 && (cells == nullptr || cells[sx >> 3] == 0);
    };
    for (int x = rect.x; x < right;) {
      const int sx = x / scale;
      if (background(sx)) {
        // A run of the picture as it is, copied whole: most of a screen is background, and a
        // whole window so takes 0.4 ms instead of 3.9.
        int after = sx + 1;
        while (after < lastScreenPixel && background(after)) ++after;
        const int end = std::min(right, after * scale);
        std::memcpy(to + x, in + x, static_cast<std::size_t>(end - x) * sizeof(std::uint32_t));
        x = end;
        continue;
      }
      const int end = std::min(right, (sx + 1) * scale);
      const bool drawn = indices[sx] != 0;
      if (cells != nullptr && cells[sx >> 3] != 0) {
        for (; x < end; ++x) to[x] = drawn ? kTextColour : DimForText(in[x]);
      } else {
        for (; x < end; ++x) to[x] = InvertPushed(in[x]);
      }
    }
  }
}

std::vector<std::pair<int, int>> CalibreCirclePixels(int scale, int cx, int cy, double radius,
                                                     int width, int height) {
  std::vector<std::pair<int, int>> pixels;
  const double r = radius * scale;
  if (!(r > 0 && r < kLargestCalibreCircle)) return pixels;
  const double x0 = cx * scale + (scale - 1) / 2.0, y0 = cy * scale + (scale - 1) / 2.0;
  const auto add = [&](double x, double y) {
    const double px = std::floor(x + 0.5), py = std::floor(y + 0.5);
    if (px >= 0 && px < width && py >= 0 && py < height)
      pixels.emplace_back(static_cast<int>(px), static_cast<int>(py));
  };
  for (double d = std::ceil(-r); d <= r; d += 1) {
    const double half = std::sqrt(std::max(0.0, r * r - d * d));
    add(x0 - half, y0 + d), add(x0 + half, y0 + d);
    add(x0 + d, y0 - half), add(x0 + d, y0 + half);
  }
  std::sort(pixels.begin(), pixels.end());
  pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
  return pixels;
}

}  // namespace picture
