#include "picture/picture_render.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace picture {

namespace {

// The most picture pixels a box averages along one axis; views made by FitView and ZoomView
// stay below it (a fitted 32768-pixel side gives 69), so it only bounds a caller's own view.
// 90 rows of 255 fit the 16 bits a channel has in the column sums.
constexpr int kMaxBox = 90;

// Window pixel (x, y) covers oriented picture [originX + x * step, originX + (x+1) * step)
// by [originY + y * step, ...).
struct Mapping {
  double originX = 0, originY = 0, step = 1;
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

// The column sums of count rows from in, two rows a pass where it can: the sums are read and
// written half as often, and the picture's rows stream through once.
void SumRows(const std::uint32_t* in, std::size_t width, int count, std::size_t columns,
             std::uint32_t* redBlue, std::uint32_t* green) {
  int row = 0;
  if (count % 2 == 1) {
    for (std::size_t k = 0; k < columns; ++k) {
      redBlue[k] = in[k] & 0xFF00FF;
      green[k] = in[k] & 0x00FF00;
    }
    row = 1;
  } else {
    std::fill_n(redBlue, columns, 0);
    std::fill_n(green, columns, 0);
  }
  for (; row < count; row += 2) {
    const std::uint32_t* a = in + row * width;
    const std::uint32_t* b = a + width;
    for (std::size_t k = 0; k < columns; ++k) {
      redBlue[k] += (a[k] & 0xFF00FF) + (b[k] & 0xFF00FF);
      green[k] += (a[k] & 0x00FF00) + (b[k] & 0x00FF00);
    }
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
  // Column sums of the rows under a line: red and blue in 16-bit halves of one word, green in
  // another, which holds 90 rows of 255 and lets the compiler add four columns at a time.
  std::vector<std::uint32_t> redBlueSums(columns), greenSums(columns);
  std::vector<std::uint64_t> inverse(static_cast<std::size_t>(widest) + 1);
  const std::size_t width = static_cast<std::size_t>(picture.storedWidth);
  for (int i = 0; i < target.lineCount; ++i) {
    const Span rows = MakeSpan(lineAxis, target.lineFirst + i);
    if (rows.low >= rows.high) {
      BlackLine(target, i);
      continue;
    }
    const std::uint32_t* in = picture.pixels.get() + rows.low * width + columnLow;
    std::uint32_t* redBlue = redBlueSums.data();
    std::uint32_t* green = greenSums.data();
    SumRows(in, width, rows.high - rows.low, columns, redBlue, green);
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
          red += redBlue[k] >> 16;
          blue += redBlue[k] & 0xFFFF;
          greenTotal += green[k] >> 8;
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

void InterpolateRow(const std::uint32_t* row, const std::vector<Tap>& runs,
                    std::vector<std::uint32_t>& out) {
  for (std::size_t j = 0; j < runs.size(); ++j)
    out[j] = runs[j].inside ? Lerp(row[runs[j].first], row[runs[j].second], runs[j].weight) : 0;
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
  const std::size_t width = static_cast<std::size_t>(picture.storedWidth);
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
    const std::uint32_t* upper = picture.pixels.get() + rows.first * width;
    const std::uint32_t* lower = picture.pixels.get() + rows.second * width;
    std::uint32_t* out = target.base + i * target.lineStride;
    if (target.linesAcross) {
      for (int k = columnLow; k < columnHigh; ++k)
        between[static_cast<std::size_t>(k - columnLow)] = Lerp(upper[k], lower[k], rows.weight);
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

void RenderMapped(const Picture& picture, const Mapping& mapping, const PixelBuffer& out,
                  WindowRect rect) {
  if (!Usable(out)) return;
  rect = Clip(rect, out.width, out.height);
  if (rect.width == 0) return;
  const bool sane = std::isfinite(mapping.originX) && std::isfinite(mapping.originY) &&
                    std::fabs(mapping.originX) < 1e12 && std::fabs(mapping.originY) < 1e12 &&
                    mapping.step > 0 && mapping.step < 1e6;
  if (!sane || picture.pixels == nullptr || picture.storedWidth <= 0 || picture.storedHeight <= 0) {
    Fill(out, rect, 0);
    return;
  }
  const int o = picture.orientation;
  const bool transposed = o >= 5 && o <= 8;
  const int w = picture.storedWidth, h = picture.storedHeight;
  // Which window axis runs along the stored rows, and whether it runs backwards (see
  // MapOrientedToStored).
  Axis runAxis, lineAxis;
  if (!transposed) {
    runAxis = {mapping.originX, mapping.step, o == 2 || o == 3, w};
    lineAxis = {mapping.originY, mapping.step, o == 3 || o == 4, h};
  } else {
    runAxis = {mapping.originY, mapping.step, o == 7 || o == 8, w};
    lineAxis = {mapping.originX, mapping.step, o == 6 || o == 7, h};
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
  if (mapping.step > 1)
    RenderBox(picture, lineAxis, runAxis, target);
  else
    RenderBilinear(picture, lineAxis, runAxis, target);
}

}  // namespace

void RenderView(const Picture& picture, const PictureView& view, int scale, const PixelBuffer& out,
                WindowRect rect) {
  if (scale < 1) return;
  RenderMapped(picture, {view.originX, view.originY, view.factor / scale}, out, rect);
}

WindowRect PlaceLoupe(int scale, int cx, int cy) {
  const int size = kLoupeSize * scale, margin = kLoupeMargin * scale;
  WindowRect rect{margin, margin, size, size};
  if (cx < kScreenWidth / 2) rect.x = kScreenWidth * scale - margin - size;
  if (cy < kScreenHeight / 2) rect.y = kScreenHeight * scale - margin - size;
  return rect;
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

// Brings kept up to the loupe of this picture, view and intersection.
void UpdateLoupeImage(const Picture& picture, const PictureView& view, int scale, int cx, int cy,
                      int size, LoupeImage& kept) {
  const PicturePoint point = MapScreenToPicture(view, cx, cy);
  const double step = view.factor / (scale * kLoupeMagnification);
  // The point under the intersection's centre at the centre of the image.
  const Mapping mapping{point.x - size / 2.0 * step, point.y - size / 2.0 * step, step};
  const bool same = kept.size == size && kept.step == step && kept.source == picture.pixels.get();
  const double shiftX = same ? (mapping.originX - kept.originX) / step : 0;
  const double shiftY = same ? (mapping.originY - kept.originY) / step : 0;
  const bool whole = std::fabs(shiftX - std::round(shiftX)) < 1e-6 &&
                     std::fabs(shiftY - std::round(shiftY)) < 1e-6 && std::fabs(shiftX) < size &&
                     std::fabs(shiftY) < size;
  if (!same) {
    kept.pixels.assign(static_cast<std::size_t>(size) * size, 0);
    kept.size = size;
    kept.step = step;
    kept.source = picture.pixels.get();
  }
  const PixelBuffer buffer{kept.pixels.data(), size, size,
                           static_cast<std::ptrdiff_t>(size * sizeof(std::uint32_t))};
  kept.originX = mapping.originX;
  kept.originY = mapping.originY;
  if (!same || !whole) {
    RenderMapped(picture, mapping, buffer, {0, 0, size, size});
    return;
  }
  const int dx = static_cast<int>(std::round(shiftX)), dy = static_cast<int>(std::round(shiftY));
  if (dx == 0 && dy == 0) return;
  ScrollLoupeImage(kept, dx, dy);
  // The columns and the rows that came into sight.
  if (dx != 0)
    RenderMapped(picture, mapping, buffer, {dx > 0 ? size - dx : 0, 0, std::abs(dx), size});
  if (dy != 0)
    RenderMapped(picture, mapping, buffer, {0, dy > 0 ? size - dy : 0, size, std::abs(dy)});
}

}  // namespace

void RenderLoupe(const Picture& picture, const PictureView& view, int scale, int cx, int cy,
                 const PixelBuffer& out) {
  LoupeImage fresh;
  RenderLoupeKept(picture, view, scale, cx, cy, fresh, out);
}

void RenderLoupeKept(const Picture& picture, const PictureView& view, int scale, int cx, int cy,
                     LoupeImage& kept, const PixelBuffer& out) {
  if (scale < 1 || !Usable(out)) return;
  const WindowRect frame = PlaceLoupe(scale, cx, cy);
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
  UpdateLoupeImage(picture, view, scale, cx, cy, inner.width, kept);
  const WindowRect shown = Clip(inner, out.width, out.height);
  for (int y = shown.y; y < shown.y + shown.height; ++y)
    std::copy_n(kept.pixels.data() + static_cast<std::size_t>(y - inner.y) * kept.size +
                    (shown.x - inner.x),
                shown.width, PixelAt(out, shown.x, y));

  // An open cross, two window pixels thick, about the centre; its gap is one magnified screen
  // pixel, so the intersection pixel and its neighbours stay in sight.
  const int midX = inner.x + inner.width / 2, midY = inner.y + inner.height / 2;
  const int gap = kLoupeMagnification * scale, length = 2 * kLoupeMagnification * scale;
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

void ComposeScreen(const PixelBuffer& view, const ScreenLayer& screen, int scale,
                   const PixelBuffer& out, WindowRect rect) {
  if (scale < 1 || screen.indices == nullptr || !Usable(view) || !Usable(out)) return;
  rect = Clip(rect, std::min({out.width, view.width, kScreenWidth * scale}),
              std::min({out.height, view.height, kScreenHeight * scale}));
  const int columns = kScreenWidth / 8;
  const int cellHeight = std::max(1, screen.cellHeight);
  const int right = rect.x + rect.width;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const int sy = y / scale;
    const std::uint8_t* indices = screen.indices + sy * kScreenWidth;
    const std::uint8_t* cells =
        screen.textCells != nullptr ? screen.textCells + sy / cellHeight * columns : nullptr;
    const std::uint32_t* in = PixelAt(view, 0, y);
    std::uint32_t* to = PixelAt(out, 0, y);
    for (int x = rect.x; x < right;) {
      const int sx = x / scale;
      const int end = std::min(right, (sx + 1) * scale);
      const bool drawn = indices[sx] != 0;
      if (cells != nullptr && cells[sx >> 3] != 0) {
        for (; x < end; ++x) to[x] = drawn ? kTextColour : DimForText(in[x]);
      } else if (drawn) {
        for (; x < end; ++x) to[x] = InvertPushed(in[x]);
      } else {
        for (; x < end; ++x) to[x] = in[x];
      }
    }
  }
}

}  // namespace picture
