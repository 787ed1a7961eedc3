/*
 * Draws a sheet with one panel per analysed group, up to kPlotMaxGroups, with Cairo as PNG or SVG.
 * DrawStatsPlot first turns the groups into Panels, whose hits are relative to the group's centre,
 * then finds the scale from Extent, lays out the grid of panels and calls DrawGroup for each.
 * Cairo's output passes through WriteToSheet into a temporary file that replaces the target only
 * when drawing and writing both succeeded. Colour, dash and line width are state of the Cairo
 * context, so the drawing functions set them before each use and put dashes back to solid.
 */
#include "stats/stats_plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "common/file_replacement.h"
#include "stats/group_label.h"
#include "stats/stats_table.h"

namespace stats {

namespace {

constexpr double kPanel = 330;   // panel width; the drawing area is a square inside it
constexpr double kTarget = 250;  // side of the drawing area
constexpr double kMargin = 36;
constexpr double kHeader = 120;
constexpr double kFooter = 70;
// The 150 beyond the square are split by DrawGroup: 48 above for the title lines and 102 below for
// the figures. More lines of text need a larger number here.
constexpr double kPanelHeight = kTarget + 150;
constexpr const char* kFont = "DejaVu Sans";
constexpr double kDot = 4.2;  // radius of a hit drawn as a dot

struct Colour {
  double r, g, b;
};
constexpr Colour kInk{0.13, 0.13, 0.15};
constexpr Colour kPaper{0.985, 0.978, 0.955};
constexpr Colour kGrid{0.86, 0.85, 0.80};
constexpr Colour kSigma{0.11, 0.38, 0.72};
constexpr Colour kCep{0.80, 0.16, 0.12};
constexpr Colour kSpread{0.35, 0.35, 0.35};
constexpr Colour kAim{0.10, 0.55, 0.25};

void SetColour(cairo_t* cr, Colour c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Chosen by the size of the unit: a tenth of a millimetre, a hundredth of a centimetre or a
// thousandth of an inch.
int Decimals(LengthUnit unit) {
  return unit == LengthUnit::Millimetre ? 1 : unit == LengthUnit::Centimetre ? 2 : 3;
}

// Draws in the colour set last. The y is the baseline, and align shifts the text by a share of its
// width: 0 starts it at x, 1 ends it there.
void Text(cairo_t* cr, double x, double y, const std::string& s, double size, bool bold = false,
          double align = 0) {
  cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_move_to(cr, x - align * e.x_advance, y);
  cairo_show_text(cr, s.c_str());
}

void CirclePath(cairo_t* cr, double x, double y, double r) {
  // Without a new sub-path, the arc would be joined to the previous point by a straight line.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
}

void Dash(cairo_t* cr, double on, double off) {
  const double pattern[] = {on, off};
  // Zero entries mean a solid line to Cairo, so Dash(cr, 0, 0) turns dashes off. The pattern stays
  // in the context until then.
  cairo_set_dash(cr, pattern, on > 0 ? 2 : 0, 0);
}

// Text from a journal for Cairo, which draws nothing more once given invalid UTF-8: at most
// maxChars characters, with "?" for every byte that does not start a valid sequence.
std::string CleanText(const std::string& s, std::size_t maxChars) {
  std::string clean;
  std::size_t chars = 0;
  // Each round consumes one character or one bad byte and counts it as one, so maxChars limits
  // what is seen, not the bytes.
  for (std::size_t i = 0; i < s.size() && chars < maxChars; ++chars) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The leading bits of the first byte give the length of the sequence; 0 marks a byte that
    // cannot start one, such as a stray continuation byte.
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    // The length is checked here before the following bytes are read, which covers a sequence cut
    // off at the end of the text. Control characters are refused as well, so a tab becomes "?".
    bool valid = n > 0 && i + n <= s.size() && c >= 0x20 && c != 0x7F;
    for (std::size_t k = 1; valid && k < n; ++k)
      valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    // 0xC0 and 0xC1 could only encode ASCII in two bytes, which UTF-8 forbids.
    if (valid && n == 2) valid = c >= 0xC2;
    if (valid && n == 3) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      // After 0xE0 a low second byte would be an overlong form; after 0xED a high one would be a
      // surrogate.
      valid = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
    }
    if (valid && n == 4) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      // The same for four bytes: 0xF0 with a low second byte is overlong, and anything from 0xF4
      // 0x90 up lies beyond U+10FFFF.
      valid = c <= 0xF4 && !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
    }
    if (valid) {
      clean.append(s, i, n);
      i += n;
    } else {
      clean += '?';
      i += 1;
    }
  }
  return clean;
}

// 1, 2 or 5 times a power of ten, near the wanted length.
double RoundStep(double wanted) {
  // Zero, negative, NaN or infinite lengths have no usable logarithm; 1 keeps the grid drawable.
  if (!(wanted > 0) || !std::isfinite(wanted)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(wanted)));
  const double f = wanted / power;
  // For 37 the power is 10 and f is 3.7, which gives 5 and a step of 50. From 7.5 up the step goes
  // to the next power of ten.
  return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * power;
}

std::string Length(double v, const StatsReport& report) {
  return ShownNumber(v, Decimals(report.lengthUnit)) + " " + UnitName(report.lengthUnit);
}

// A round length without needless decimals.
std::string RoundLength(double v, const StatsReport& report) {
  int decimals = 0;
  // Looks for the fewest decimals, six at most, at which v times the power of ten is whole. For
  // 0.05 that is 2, since 0.05 and 0.5 are not whole but 5 is. The tolerance grows with the power,
  // as the rounding error does.
  while (decimals < 6 &&
         std::fabs(v * std::pow(10.0, decimals) - std::round(v * std::pow(10.0, decimals))) >
             1e-9 * std::pow(10.0, decimals))
    ++decimals;
  return ShownNumber(v, decimals) + " " + UnitName(report.lengthUnit);
}

// A mil is more than three minutes of angle, so it gets one decimal more for a similar resolution.
std::string AngleNumber(double radians, const StatsReport& report) {
  return ShownNumber(radians / RadiansPer(report.angleUnit),
                     report.angleUnit == AngleUnit::Mil ? 3 : 2);
}

std::string Angle(double radians, const StatsReport& report) {
  return AngleNumber(radians, report) + " " + ShownName(report.angleUnit);
}

// One group as the sheet draws it: its hits about its centre in the report's length unit.
struct Panel {
  // Points into the report's list of groups, so the report must outlive the panels.
  const GroupSummary* summary;
  std::vector<Point> hits;
  double hole = 0;  // the hits' radius at their calibre; 0 when unknown
  std::string title;
};

// The radius about the centre that every drawn thing of the group fits in.
double Extent(const Panel& panel) {
  // Measures from the centre because DrawGroup puts the centre in the middle of its square. For a
  // group without dispersion the aim is included with a fifth to spare; elsewhere the aim may fall
  // outside.
  const GroupSummary& g = *panel.summary;
  double r = 0;
  // The hole's radius is added so that the outer edge fits, not just its middle.
  for (const Point& p : panel.hits) r = std::max(r, std::hypot(p.x, p.y) + panel.hole);
  if (g.dispersed) {
    r = std::max({r, g.sigma.length, g.cep50.length});
    const Point mid{(g.spreadEnds[0].x + g.spreadEnds[1].x) / 2,
                    (g.spreadEnds[0].y + g.spreadEnds[1].y) / 2};
    // The spread circle is centred between the two farthest hits, not on the group's centre, so it
    // can reach beyond the hits and the other circles.
    r = std::max(r, std::hypot(mid.x, mid.y) + g.extremeSpread.length / 2);
  } else if (std::isfinite(g.offset.length)) {
    // A single hit has no size of its own: its square shows the aim point beside it.
    r = std::max({r, 4 * panel.hole, 1.2 * g.offset.length});
  }
  return r;
}

// left and top give the corner of the panel in sheet coordinates, scale is pixels per length unit,
// and gridStep is in length units. ownScale only changes the markings that warn the reader that
// panels are not comparable.
void DrawGroup(cairo_t* cr, const Panel& panel, const StatsReport& report, double left, double top,
               double scale, double gridStep, bool ownScale) {
  const GroupSummary& g = *panel.summary;
  const double cx = left + kPanel / 2, cy = top + 48 + kTarget / 2;
  const double half = kTarget / 2;
  // Paper and grid, clipped to the square.
  cairo_save(cr);
  cairo_rectangle(cr, cx - half, cy - half, kTarget, kTarget);
  SetColour(cr, kPaper);
  // The path survives the fill and becomes the clip, so nothing drawn before cairo_restore can
  // spill into a neighbouring panel.
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  cairo_set_line_width(cr, 1);
  SetColour(cr, kGrid);
  // Lines needed on each side of the centre: at 50 pixels a square, 125 / 50 rounds up to 3, and
  // the clip cuts the outermost. The cap of 200 is applied before the conversion to int, so a very
  // fine grid cannot produce a huge count.
  const int lines = static_cast<int>(std::min(200.0, std::ceil(half / (gridStep * scale))));
  for (int i = -lines; i <= lines; ++i) {
    const double o = i * gridStep * scale;
    cairo_move_to(cr, cx + o, cy - half);
    cairo_line_to(cr, cx + o, cy + half);
    cairo_move_to(cr, cx - half, cy + o);
    cairo_line_to(cr, cx + half, cy + o);
  }
  cairo_stroke(cr);
  auto X = [&](double x) { return cx + x * scale; };
  auto Y = [&](double y) { return cy - y * scale; };  // y upwards
  // The aim point, where it falls inside the square.
  const double ax = -g.offsetX.length, ay = -g.offsetY.length;
  // The origin is the group's centre, so the aim lies at minus the offset: a group 20 right and 5
  // up has its aim at (-20, -5). Without finite offsets there is nothing to mark.
  if (std::isfinite(ax) && std::isfinite(ay)) {
    SetColour(cr, kAim);
    cairo_set_line_width(cr, 1.5);
    CirclePath(cr, X(ax), Y(ay), 7);
    cairo_move_to(cr, X(ax) - 11, Y(ay));
    cairo_line_to(cr, X(ax) + 11, Y(ay));
    cairo_move_to(cr, X(ax), Y(ay) - 11);
    cairo_line_to(cr, X(ax), Y(ay) + 11);
    cairo_stroke(cr);
  }
  // Hits: holes of their calibre where that is larger than a dot, under the circles so that
  // these stay in sight; else dark dots over them. A light rim keeps touching holes apart.
  const double hole = panel.hole * scale;
  // Compared in pixels, so it depends on the scale: an 8 mm calibre has a radius of 4 mm and is
  // drawn as a hole above 1.05 pixels per millimetre.
  const bool trueSize = hole > kDot;
  if (trueSize) {
    for (const Point& p : panel.hits) {
      CirclePath(cr, X(p.x), Y(p.y), hole);
      SetColour(cr, kInk, 0.3);
      cairo_fill_preserve(cr);
      SetColour(cr, kInk, 0.8);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
  }
  if (g.dispersed) {
    // Extreme spread: the segment and the circle on it.
    const Point a = g.spreadEnds[0], b = g.spreadEnds[1];
    SetColour(cr, kSpread);
    cairo_set_line_width(cr, 1.3);
    Dash(cr, 2, 3);
    // The segment between the ends is the circle's diameter, hence half the spread as its radius.
    CirclePath(cr, X((a.x + b.x) / 2), Y((a.y + b.y) / 2), g.extremeSpread.length / 2 * scale);
    cairo_stroke(cr);
    Dash(cr, 0, 0);
    cairo_move_to(cr, X(a.x), Y(a.y));
    cairo_line_to(cr, X(b.x), Y(b.y));
    cairo_stroke(cr);
    SetColour(cr, kSigma);
    cairo_set_line_width(cr, 2);
    Dash(cr, 7, 4);
    CirclePath(cr, cx, cy, g.sigma.length * scale);
    cairo_stroke(cr);
    Dash(cr, 0, 0);
    SetColour(cr, kCep);
    cairo_set_line_width(cr, 2.2);
    CirclePath(cr, cx, cy, g.cep50.length * scale);
    cairo_stroke(cr);
  }
  // Comes after the circles in both cases: with true-size holes it adds only a small point at each
  // hit, else the dot that stands for the hit.
  for (const Point& p : panel.hits) {
    CirclePath(cr, X(p.x), Y(p.y), trueSize ? 1.6 : kDot);
    SetColour(cr, kInk, trueSize ? 0.9 : 0.85);
    if (trueSize) {
      cairo_fill(cr);
      continue;
    }
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  // The centre.
  SetColour(cr, kInk);
  cairo_set_line_width(cr, 1.2);
  cairo_move_to(cr, cx - 6, cy);
  cairo_line_to(cr, cx + 6, cy);
  cairo_move_to(cr, cx, cy - 6);
  cairo_line_to(cr, cx, cy + 6);
  cairo_stroke(cr);
  if (ownScale) {
    SetColour(cr, kInk, 0.75);
    Text(cr, cx + half - 6, cy - half + 15, "own scale", 11, false, 1);
  }
  // Ends the clip before the frame is drawn, as the outer half of its line would otherwise be cut
  // off. Line width, dash and colour return to what they were at cairo_save too.
  cairo_restore(cr);
  cairo_set_line_width(cr, ownScale ? 1.6 : 1);
  SetColour(cr, kInk, 0.6);
  Dash(cr, ownScale ? 6 : 0, ownScale ? 3 : 0);
  cairo_rectangle(cr, cx - half, cy - half, kTarget, kTarget);
  cairo_stroke(cr);
  Dash(cr, 0, 0);

  // Title and figures.
  SetColour(cr, kInk);
  Text(cr, cx - half, top + 18, panel.title, 15, true);
  std::string line = std::to_string(g.shots) + (g.shots == 1 ? " hit" : " hits") + " at " +
                     ShownNumber(g.distance, g.distance == std::floor(g.distance) ? 0 : 1) + " " +
                     UnitName(report.distanceUnit);
  if (std::isfinite(g.calibre.length)) line += ", calibre " + Length(g.calibre.length, report);
  SetColour(cr, kInk, 0.7);
  Text(cr, cx - half, top + 36, line, 12);
  SetColour(cr, kInk);
  // The baseline of the first line under the square; further lines follow 18 apart. The grid note
  // at 72 is the fifth and stays clear of the four below.
  double y = cy + half + 20;
  if (ownScale) {
    SetColour(cr, kInk, 0.7);
    Text(cr, cx - half, y + 72, "Grid " + RoundLength(gridStep, report) + ": its own scale", 12);
    SetColour(cr, kInk);
  }
  const int decimals = Decimals(report.lengthUnit);
  // The sign becomes a word and the number its absolute value: -3.2 across reads "left 3.2". Zero
  // counts as right and up.
  const std::string offset = "Offset " + Length(g.offset.length, report) + ": " +
                             (g.offsetX.length < 0 ? "left " : "right ") +
                             ShownNumber(std::fabs(g.offsetX.length), decimals) +
                             (g.offsetY.length < 0 ? ", down " : ", up ") +
                             ShownNumber(std::fabs(g.offsetY.length), decimals);
  // Leaves early because the lines further down quote sigma, CEP and spread, none of which exist
  // without dispersion.
  if (!g.dispersed) {
    Text(cr, cx - half, y, "One hit: no dispersion.", 12);
    SetColour(cr, kAim);
    Text(cr, cx - half, y + 18, offset, 12);
    return;
  }
  SetColour(cr, kSigma);
  Text(cr, cx - half, y,
       "Sigma " + Length(g.sigma.length, report) + "  " + Angle(g.sigma.angle, report) +
           "  (90%: " + AngleNumber(g.sigmaLow.angle, report) + "-" +
           AngleNumber(g.sigmaHigh.angle, report) + ")",
       12);
  SetColour(cr, kCep);
  Text(cr, cx - half, y + 18,
       "CEP " + Length(g.cep50.length, report) + "  " + Angle(g.cep50.angle, report) + "   R95 " +
           Angle(g.radius95.angle, report),
       12);
  SetColour(cr, kSpread);
  Text(cr, cx - half, y + 36,
       "ES " + Length(g.extremeSpread.length, report) + "  " +
           Angle(g.extremeSpread.angle, report) + "   MR " + Angle(g.meanRadius.angle, report),
       12);
  SetColour(cr, kAim);
  Text(cr, cx - half, y + 54, offset, 12);
}

// Dash lengths and width are passed in to match the strokes in DrawGroup; a change there has to be
// repeated in the calls, or the legend shows another line than the panels.
void LegendItem(cairo_t* cr, double x, double y, Colour c, double on, double off, double width,
                const std::string& label) {
  SetColour(cr, c);
  cairo_set_line_width(cr, width);
  Dash(cr, on, off);
  cairo_move_to(cr, x, y - 4);
  cairo_line_to(cr, x + 34, y - 4);
  cairo_stroke(cr);
  Dash(cr, 0, 0);
  SetColour(cr, kInk);
  Text(cr, x + 42, y, label, 13);
}

// The sheet's file while it is written: a temporary beside the old sheet until it is whole.
struct SheetFile {
  common::FileReplacement replacement;
  int error = 0;  // errno of the first failed write
};

// Writes what Cairo streams out into the sheet's temporary file.
cairo_status_t WriteToSheet(void* closure, const unsigned char* data, unsigned int length) {
  SheetFile& file = *static_cast<SheetFile*>(closure);
  // write may take only part of the data, so the loop goes on with the rest. Once an error is
  // kept, later calls write nothing and report it again, which preserves the first cause.
  while (length > 0 && file.error == 0) {
    const ssize_t n = write(file.replacement.fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so EIO stands in and the failure is not mistaken for
      // success.
      file.error = n < 0 ? errno : EIO;
      break;
    }
    data += n;
    length -= static_cast<unsigned int>(n);
  }
  return file.error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The mode the sheet keeps: the old one's, or what a new file gets.
mode_t SheetMode(const std::string& target) {
  // The replacement is a new file, so an existing sheet's permission bits have to be carried over
  // by hand.
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  // The mask can only be read by setting another, hence the second call that puts it back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string ComparisonLine(const StatsReport& report) {
  const PooledSummary &a = report.sets[0], &b = report.sets[1];
  // A ratio that is zero, negative or NaN means there was no comparison to describe.
  if (!(report.sigmaRatio > 0)) return "";
  // sigmaRatio is A over B, while the sentence speaks of B in terms of A, so it is inverted: a
  // ratio of 0.8 reads as 1.25 times.
  return "A: sigma " + Angle(a.sigma.angle, report) + ", B: sigma " + Angle(b.sigma.angle, report) +
         "; B's is " + ShownNumber(1 / report.sigmaRatio, 2) + " times A's (" +
         PValueText(report.comparison.sigmaP) + ")";
}

}  // namespace

bool DrawStatsPlot(const std::string& path, const StatsReport& report, const Journal& journal,
                   PlotScale plotScale, std::string& error) {
  const LabelStyle style = ChooseLabelStyle(journal, report);
  const double perLength = MetresPer(report.lengthUnit);
  std::vector<Panel> panels;
  int analysed = 0;
  for (const GroupSummary& g : report.groups) {
    if (!g.analysed) continue;
    // Counted before the limit is applied, so that the footer can say how many groups were left
    // out.
    ++analysed;
    if (static_cast<int>(panels.size()) >= kPlotMaxGroups) continue;
    Panel& panel = panels.emplace_back();
    panel.summary = &g;
    const JournalGroup& j = journal.groups[g.group];
    // Journal hits and the centre are both in metres. Subtracting first and then dividing gives
    // offsets from the centre in the report's unit, the frame in which the whole panel is drawn.
    for (const Point& p : j.hits)
      panel.hits.push_back({(p.x - g.centre.x) / perLength, (p.y - g.centre.y) / perLength});
    if (std::isfinite(g.calibre.length)) panel.hole = g.calibre.length / 2;
    panel.title = g.set == Membership::SetA ? "A " : g.set == Membership::SetB ? "B " : "";
    panel.title += GroupName(journal, style, g.group);
    if (!j.comments.empty()) panel.title += "  " + CleanText(j.comments, 30);
  }
  const int count = static_cast<int>(panels.size());
  // Up to four groups stand in one row, five to nine in three columns, more in four. With no group
  // at all it is still 1, because the next line divides by it.
  const int columns = std::max(1, std::min(count, count <= 4 ? count : count <= 9 ? 3 : 4));
  // Division rounded up: 7 groups in 3 columns give (7 + 2) / 3 = 3 rows.
  const int rows = std::max(1, (count + columns - 1) / columns);
  // At least two panels wide, 732 in all, so that the header and legend have room above a single
  // group.
  const double width = std::max(2 * kMargin + columns * kPanel, 2 * kMargin + 2 * kPanel);
  const double height = kHeader + rows * kPanelHeight + kFooter;

  // Pixels per length unit: one for the sheet, or one for each group.
  auto ScaleFor = [](double extent) { return kTarget / 2 * 0.92 / (extent > 0 ? extent : 1); };
  // The largest group decides the common scale. ScaleFor puts its extent at 92% of half the
  // square: 50 mm gives 125 * 0.92 / 50 = 2.3 pixels per millimetre.
  double extent = 0;
  for (const Panel& panel : panels) extent = std::max(extent, Extent(panel));
  const double commonScale = ScaleFor(extent);
  const bool each = plotScale == PlotScale::Each;

  // Written beside the file a link leads to, so that the link stays.
  std::string target;
  SheetFile file;
  // Asked again although Run has asked already: reading the journals took time, and what is at the
  // path may have changed.
  if (!PlotFileAllowed(path, error)) return false;
  // The temporary gets its final mode from the start. errno is read right after the failure,
  // before another call can change it.
  if (!common::ResolveLinks(path, target) ||
      !common::BeginReplacement(file.replacement, target, SheetMode(target))) {
    error = std::strerror(errno);
    return false;
  }
  const bool svg = path.size() >= 4 && (path.compare(path.size() - 4, 4, ".svg") == 0 ||
                                        path.compare(path.size() - 4, 4, ".SVG") == 0);
  // The two kinds write at different times: SVG reaches WriteToSheet through the surface itself,
  // while PNG is drawn in memory and streamed only at the end.
  cairo_surface_t* surface =
      svg ? cairo_svg_surface_create_for_stream(WriteToSheet, &file, width, height)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::ceil(width)),
                                       static_cast<int>(std::ceil(height)));
  // If the surface could not be made, Cairo returns a context in an error state that ignores
  // drawing, so the status needs checking only once, after the drawing.
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);

  // Header: what the sheet shows and the pooled figures.
  SetColour(cr, kInk);
  Text(cr, kMargin, 44, "Grupmark precision sheet", 24, true);
  const PooledSummary& p = report.pooled;
  // Stays when neither a comparison nor a pooled estimate exists. A comparison takes the place of
  // the pooled line.
  std::string pooled = "No group of two or more hits to pool.";
  if (report.comparing && report.sigmaRatio > 0) {
    pooled = ComparisonLine(report);
  } else if (p.estimated) {
    pooled = "Pooled over " + std::to_string(p.groups) +
             (p.groups == 1 ? " group, " : " groups, ") + std::to_string(p.shots) +
             " hits: sigma " + Angle(p.sigma.angle, report) +
             " (90%: " + AngleNumber(p.sigmaLow.angle, report) + "-" +
             AngleNumber(p.sigmaHigh.angle, report) + "), CEP " + Angle(p.cep50.angle, report) +
             ", R95 " + Angle(p.radius95.angle, report);
    if (p.commonDistance) pooled += "; sigma " + Length(p.sigma.length, report);
  }
  // Smaller where a narrow sheet would cut it.
  double size = 14;
  cairo_set_font_size(cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, pooled.c_str(), &extents);
  if (extents.x_advance > width - 2 * kMargin) size *= (width - 2 * kMargin) / extents.x_advance;
  Text(cr, kMargin, 72, pooled, size);
  const double legendY = 102;
  LegendItem(cr, kMargin, legendY, kSigma, 7, 4, 2, "sigma");
  LegendItem(cr, kMargin + 120, legendY, kCep, 0, 0, 2.2, "CEP 50%");
  LegendItem(cr, kMargin + 260, legendY, kSpread, 2, 3, 1.3, "extreme spread");
  SetColour(cr, kAim);
  cairo_set_line_width(cr, 1.5);
  CirclePath(cr, kMargin + 460, legendY - 4, 6);
  cairo_stroke(cr);
  SetColour(cr, kInk);
  Text(cr, kMargin + 474, legendY, "aim", 13);

  for (int i = 0; i < count; ++i) {
    // The remainder gives the column and the quotient the row, so panels fill the sheet row by row
    // in report order.
    const double left = kMargin + (i % columns) * kPanel;
    const double top = kHeader + (i / columns) * kPanelHeight;
    const double scale = each ? ScaleFor(Extent(panels[static_cast<std::size_t>(i)])) : commonScale;
    // Aims at grid squares of about 50 pixels: at 2.3 pixels per millimetre that is 21.7 mm,
    // rounded to 20, so a square is 46 pixels.
    DrawGroup(cr, panels[static_cast<std::size_t>(i)], report, left, top, scale,
              RoundStep(kTarget / 5 / scale), each);
  }

  // Footer: the scale bar, which holds for every group on the sheet.
  const double barY = height - kFooter + 34;
  std::string footer;
  double textX = kMargin;
  if (each) {
    footer = "Each group at its own scale: its grid is named under it.";
  } else {
    // Must be the same formula as for the panels, since the footer tells the reader that the bar
    // equals one grid square.
    const double gridStep = RoundStep(kTarget / 5 / commonScale);
    const double bar = gridStep * commonScale;
    SetColour(cr, kInk);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, kMargin, barY);
    cairo_line_to(cr, kMargin + bar, barY);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.5);
    for (double x : {kMargin, kMargin + bar}) {
      cairo_move_to(cr, x, barY - 7);
      cairo_line_to(cr, x, barY + 7);
    }
    cairo_stroke(cr);
    footer = RoundLength(gridStep, report) + "  (grid squares; every group at this scale)";
    textX = kMargin + bar + 14;
  }
  if (analysed > count)
    footer +=
        "   Showing " + std::to_string(count) + " of " + std::to_string(analysed) + " groups.";
  SetColour(cr, kInk);
  Text(cr, textX, barY + 5, footer, 13);

  cairo_destroy(cr);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (svg) {
    // Finishing makes Cairo send the rest of the SVG, so it has to come before the status is read
    // and before the file is committed.
    cairo_surface_finish(surface);
    status = cairo_surface_status(surface);
  } else {
    status = cairo_surface_status(surface);
    // An image whose drawing failed is not encoded, which keeps the first error as the one
    // reported.
    if (status == CAIRO_STATUS_SUCCESS)
      status = cairo_surface_write_to_png_stream(surface, WriteToSheet, &file);
  }
  // Context and surface must both be gone before the caches are dropped, as Cairo's reset expects
  // no live objects. Fontconfig follows last because Cairo's cached fonts refer to it.
  cairo_surface_destroy(surface);
  // Give back the font caches, which otherwise live to the end of the process: the command
  // draws one sheet, and a memory checker then sees nothing left over.
  cairo_debug_reset_static_data();
  FcFini();
  // Both are checked, for file.error holds a failed write even where Cairo's status would not show
  // it. Only then may the old sheet be replaced.
  bool written = status == CAIRO_STATUS_SUCCESS && file.error == 0;
  if (written) {
    written = common::CommitReplacement(file.replacement);
    // Saved at once, because the close below may overwrite errno.
    if (!written) file.error = errno;
  } else {
    common::AbandonReplacement(file.replacement);
  }
  // Closed here after commit and abandon alike; neither branch does it.
  close(file.replacement.fd);
  // The system's reason is preferred when there is one, as Cairo only knows that some write
  // failed.
  if (!written)
    error = file.error != 0 ? std::strerror(file.error) : cairo_status_to_string(status);
  return written;
}

// stat follows links, so a link is judged by what it leads to. A path that cannot be examined is
// allowed through; if its folder is missing, starting the replacement in DrawStatsPlot fails and
// gives the reason. Folders, devices and pipes are refused because the sheet is put in place by
// replacing a file.
bool PlotFileAllowed(const std::string& path, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;  // new, or a file
  error = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
  return false;
}

}  // namespace stats
