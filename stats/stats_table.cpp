/*
 * Lays out the statistics as a text table of aligned columns, followed by sentences that say what
 * the figures mean. The same Add functions run twice over a Layout: first to measure, then, with
 * printing set, to write. LayOut keeps that order, because FinishMeasure needs every size before
 * the first line is printed. Groups are measured and printed by several threads, each working on a
 * Layout of its own, while the header and the pooled rows stay on the calling thread. The
 * sentences go through Wrap, where glued blanks hold a number and its unit together.
 */
#include "stats/stats_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "stats/expected_spread.h"
#include "stats/group_label.h"
#include "stats/parallel_work.h"

namespace stats {

namespace {

// Binds the text that goes through Wrap; rows of figures are printed as wide as their columns
// need.
constexpr std::size_t kWidth = 80;

// A blank that Wrap never breaks a line at: between a number and its unit, say.
constexpr char kGlue[] = "\x1f";

// For text made elsewhere with ordinary blanks, such as "p = 0.031", which would otherwise be
// split at a line's end. PrintUnglued turns the marks back into blanks.
std::string Glued(std::string s) {
  for (char& c : s)
    if (c == ' ') c = kGlue[0];
  return s;
}

void PrintUnglued(std::FILE* out, std::string line) {
  for (char& c : line)
    if (c == kGlue[0]) c = ' ';
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
}

int LengthDecimals(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::Millimetre:
      return 1;
    case LengthUnit::Centimetre:
      return 2;
    case LengthUnit::Inch:
      return 3;
  }
  return 1;
}

// A mil is about 3.4 MOA, so it needs one decimal more to show a similar fineness.
int AngleDecimals(AngleUnit unit) {
  return unit == AngleUnit::Mil ? 3 : 2;
}

struct Units {
  LengthUnit length;
  AngleUnit angle;
};

std::string LengthText(double v, const Units& u) {
  return ShownNumber(v, LengthDecimals(u.length));
}

// Angles are held in radians throughout and are converted to the reader's unit only here, where
// they become text, and in FillRow, where they are measured.
std::string AngleText(double radians, const Units& u) {
  return ShownNumber(radians / RadiansPer(u.angle), AngleDecimals(u.angle));
}

// "4.6 mm (0.16 MOA)", or "0.16 MOA" without a length.
std::string BothText(const Figure& f, const Units& u) {
  const std::string angle = AngleText(f.angle, u) + kGlue + ShownName(u.angle);
  if (!std::isfinite(f.length)) return angle;
  return LengthText(f.length, u) + kGlue + UnitName(u.length) + " (" + angle + ")";
}

std::string Percent(double p) {
  if (!std::isfinite(p)) return "-";
  const double v = 100 * p;
  // Whole percents, but never 0 or 100 for what is merely likely or unlikely.
  if (v > 0 && v < 0.5) return "under 1%";
  if (v < 100 && v >= 99.5) return "over 99%";
  return ShownNumber(v, 0) + "%";
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string RangeText(double distance, DistanceUnit unit) {
  return ShownNumber(distance, distance == std::floor(distance) ? 0 : 1) + " " + UnitName(unit);
}

// Right or left and up or down, as a shooter says it: "4.6 mm right and 0.2 mm low".
std::string Direction(const Figure& x, const Figure& y, const Units& u, bool lengths) {
  auto part = [&](const Figure& f, const char* plus, const char* minus) {
    // The sign goes into the word and only the size into the number, so -0.2 upwards reads "0.2 mm
    // low". Zero counts as right or high.
    const double v = lengths ? f.length : f.angle;
    const std::string size = lengths ? LengthText(std::fabs(v), u) + kGlue + UnitName(u.length)
                                     : AngleText(std::fabs(v), u) + kGlue + ShownName(u.angle);
    return size + " " + (v < 0 ? minus : plus);
  };
  return part(x, "right", "left") + " and " + part(y, "high", "low");
}

// Counts UTF-8 characters by leaving out the continuation bytes, those of the form 10xxxxxx. An
// "é" is two bytes but one column; counting bytes would wrap such a comment too early.
std::size_t Characters(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Writes text as lines of at most kWidth columns, the later ones indented.
void Wrap(std::FILE* out, const std::string& text, std::size_t indent) {
  // Text that fits is printed untouched, with any double blanks in it. Once text is wrapped, each
  // run of blanks between words shrinks to one.
  if (Characters(text) <= kWidth) {
    PrintUnglued(out, text);
    return;
  }
  // The leading blanks become the first line's indentation. For text of nothing but blanks the
  // search finds no position, and min turns that into the text's length, so the loop does not run.
  std::size_t start = std::min(text.size(), text.find_first_not_of(' '));
  std::string line(start, ' ');
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // The 1 is the blank that would join the word to the line. A word is never split, and glue
    // counts as part of it, so "4.6 mm" moves to the next line as a whole.
    if (!line.empty() && Characters(line) + 1 + Characters(word) > kWidth) {
      PrintUnglued(out, line);
      line = std::string(indent, ' ');
    } else if (!line.empty() && line.find_first_not_of(' ') != std::string::npos) {
      line += ' ';
    }
    line += word;
  }
  if (!line.empty() || text.empty()) PrintUnglued(out, line);
}

// One row of figures: its cells one after another in text, each ending where ends says.
struct Row {
  std::string text;
  std::vector<std::size_t> ends;
};

void AddCell(Row& row, std::string_view cell) {
  row.text.append(cell);
  row.ends.push_back(row.text.size());
}

// The table is laid out twice: once to measure its columns, once to print them, so that no
// row is kept (a journal may hold millions).
struct Layout {
  std::FILE* out = nullptr;
  bool printing = false;
  // Ten columns: the unit's name, six figures up to sigma, the interval at 7, then CEP and R95.
  // AddHeader and FillRow must both keep to this order.
  std::array<std::size_t, 10> widths = {};
  // While measuring: for length rows [0] and angle rows [1], the largest magnitude in each
  // column (the interval's ends in 11 and 12) and whether one is negative; the widths follow
  // from them, without writing every figure twice.
  double largest[2][13] = {};
  bool negative[2][13] = {};
  bool measured[2][13] = {};
  Row row;             // the row being laid out
  std::string buffer;  // the line being printed
};

void MeasureCell(Layout& layout, int kind, std::size_t column, double v) {
  // An unknown figure leaves no trace here. A column where nothing was measured is later given the
  // width 1 of its "-".
  if (!std::isfinite(v)) return;
  layout.largest[kind][column] = std::max(layout.largest[kind][column], std::fabs(v));
  layout.negative[kind][column] = layout.negative[kind][column] || v < 0;
  layout.measured[kind][column] = true;
}

// Fills layout.row with a unit's name and ten figures, each as a length or an angle; while
// measuring, takes their sizes only.
void FillRow(Layout& layout, const char* unitName, bool inLength,
             std::initializer_list<const Figure*> figures, const Figure& low, const Figure& high,
             const Units& u) {
  if (!layout.printing) {
    // Measured in the unit that will be shown: 0.001 rad is about 3.44 MOA, and it is that number
    // whose digits count.
    auto value = [&](const Figure& f) {
      return inLength ? f.length : f.angle / RadiansPer(u.angle);
    };
    layout.widths[0] = std::max(layout.widths[0], 2 + std::strlen(unitName));
    const int kind = inLength ? 0 : 1;
    std::size_t column = 1;
    for (const Figure* f : figures) {
      // Before CEP, the seventh figure, the interval's two ends are noted in 11 and 12 and its
      // column 7 is passed over, so CEP lands in 8 and R95 in 9, as they do when printing.
      if (column == 7) {
        MeasureCell(layout, kind, 11, value(low));
        MeasureCell(layout, kind, 12, value(high));
        ++column;
      }
      MeasureCell(layout, kind, column++, value(*f));
    }
    return;
  }
  Row& row = layout.row;
  row.text.clear();
  row.ends.clear();
  std::string number;
  auto add = [&](const Figure& f) {
    number = inLength ? LengthText(f.length, u) : AngleText(f.angle, u);
    AddCell(row, number);
  };
  // The name is appended to the cell already begun with two blanks and its end moved along, which
  // avoids a temporary string. The measuring branch counts the same two blanks.
  AddCell(row, "  ");
  row.text += unitName;
  row.ends.back() = row.text.size();
  std::size_t at = 0;
  for (const Figure* f : figures) {
    if (at++ == 6) {  // the interval after sigma
      if (std::isfinite(inLength ? low.length : low.angle) &&
          std::isfinite(inLength ? high.length : high.angle)) {
        // The low end and the dash are appended without closing a cell; add(high) closes it, so
        // the whole interval is one cell, like its heading.
        row.text += inLength ? LengthText(low.length, u) : AngleText(low.angle, u);
        row.text += " - ";
        add(high);
      } else {
        AddCell(row, "-");
      }
    }
    add(*f);
  }
}

// The columns' widths from what was measured: a figure's text is as wide as the largest
// magnitude's, and a sign wider when one is negative (at most one blank too many).
void FinishMeasure(Layout& layout, const Units& u) {
  for (int kind = 0; kind < 2; ++kind) {
    const int decimals = kind == 0 ? LengthDecimals(u.length) : AngleDecimals(u.angle);
    auto width = [&](std::size_t column) -> std::size_t {
      // Length and angle rows are sized apart because their decimals differ. If a column holds
      // 12.3 and -1.5, the largest magnitude takes four characters and the sign adds one, giving
      // 5, though "12.3" and "-1.5" need only 4.
      if (!layout.measured[kind][column]) return 1;  // "-"
      return ShownNumber(layout.largest[kind][column], decimals).size() +
             layout.negative[kind][column];
    };
    // The interval's width is that of both ends and the " - " between them: with 3.1 and 12.4 as
    // the largest ends it is 3 + 3 + 4 = 10. The max keeps a heading that is wider than its
    // figures.
    for (std::size_t column = 1; column < 10; ++column)
      layout.widths[column] =
          std::max(layout.widths[column], column == 7 && layout.measured[kind][11]
                                              ? width(11) + 3 + width(12)
                                          : column == 7 ? 1
                                                        : width(column));
  }
}

// Measures or prints layout.row.
void EmitRow(Layout& layout) {
  const Row& row = layout.row;
  if (!layout.printing) {
    // Only the header is measured this way. For rows of figures FillRow has noted the sizes itself
    // and left row alone, so this finds it empty or still holding the header, which changes
    // nothing.
    for (std::size_t i = 0, start = 0; i < row.ends.size(); start = row.ends[i++])
      layout.widths[i] = std::max(layout.widths[i], row.ends[i] - start);
    return;
  }
  std::string& s = layout.buffer;
  s.clear();
  for (std::size_t i = 0, start = 0; i < row.ends.size(); start = row.ends[i++]) {
    const std::size_t size = row.ends[i] - start;
    // Unsigned, so the column must be at least as wide as the cell; a row that is printed without
    // having been measured would break this.
    const std::size_t pad = layout.widths[i] - size;
    // Every column but the first is padded in front, after a gap of two blanks; the unit's name is
    // padded behind instead.
    if (i > 0) s.append(2 + pad, ' ');
    s.append(row.text, start, size);
    if (i == 0) s.append(pad, ' ');
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), layout.out);
}

// Prints text wrapped, when printing.
void EmitText(Layout& layout, const std::string& text, std::size_t indent = 4) {
  if (layout.printing) Wrap(layout.out, text, indent);
}

// Which way a group is strung, from its long axis (degrees from level, counter-clockwise).
std::string StrungText(double axisDegrees) {
  // The four directions take 45 degrees each, 22.5 to either side of level, upright and the
  // diagonals. An axis at 80 reads as up and down, at -10 as left and right, at -45 as falling to
  // the right.
  const double a = std::fabs(axisDegrees);
  if (a >= 67.5) return "strung up and down";
  if (a <= 22.5) return "strung left and right";
  return axisDegrees > 0 ? "strung on a slant rising to the right"
                         : "strung on a slant falling to the right";
}

std::string NotRoundText(const Elongation& e) {
  // Hits on one line have no width to divide by, so there is no ratio and words take its place.
  // AddGroup replaces the first four characters of the result, so it must go on beginning with
  // "not ".
  const std::string size = std::isfinite(e.ratio)
                               ? ShownNumber(e.ratio, 1) + " times as long as it is wide"
                               : "its hits on one line";
  return "not round: " + StrungText(e.axisDegrees) + ", " + size + " (" + Glued(PValueText(e.p)) +
         "); sigma, CEP and R95 assume a round group.";
}

// "Next shot within 10.0 mm: 60% about the centre, 55% about the aim." The radius as it was
// given, or with its other form too.
std::string ChanceText(const HitChance& h, const StatsReport& report, const Units& u, bool both) {
  std::string radius = both ? BothText(h.radius, u)
                       : report.circle.isAngle
                           ? AngleText(h.radius.angle, u) + kGlue + ShownName(u.angle)
                           : LengthText(h.radius.length, u) + kGlue + UnitName(u.length);
  return "Next shot within " + radius + ": " + Percent(h.aboutCentre) + " about the centre, " +
         Percent(h.aboutAim) + " about the aim.";
}

// A set of a comparison as a reader says it: "groups 1-5,8", "comment 42.5gr".
std::string SetText(const std::string& chosen) {
  // The prefix "comment:" is 8 characters long. Of the rest, a comma or a dash means more than one
  // group: "3" gives "group 3", "1-5,8" gives "groups 1-5,8".
  if (chosen.size() >= 8 && EqualsIgnoringCase(chosen.substr(0, 8), "comment:"))
    return "comment " + chosen.substr(8);
  return (chosen.find_first_of(",-") == std::string::npos ? "group " : "groups ") + chosen;
}

// The line that names a group: number, comment and what else a shooter needs to know.
void AddLabel(Layout& lines, const GroupSummary& s, const StatsReport& report,
              const Journal& journal, const LabelStyle& style, const Units& u) {
  const JournalGroup& g = journal.groups[s.group];
  std::string name = GroupName(journal, style, s.group);
  if (s.set == Membership::SetA) name = "A " + name;
  if (s.set == Membership::SetB) name = "B " + name;
  std::string facts = "(" + Count(s.shots, "hit", "hits");
  if (s.analysed) facts += " at " + RangeText(s.distance, report.distanceUnit);
  if (std::isfinite(s.calibre.length))
    facts += ", calibre " + LengthText(s.calibre.length, u) + " " + UnitName(u.length);
  if (!g.status.empty() && g.status != "finished") facts += ", " + Shortened(g.status, 12);
  facts += ")";
  // The 4 is the two double blanks around the comment. It gets what is left of the line and is
  // dropped when nothing is, so a long comment cannot push the facts off the line.
  const std::size_t used = Characters(name) + Characters(facts) + 4;
  const std::string comment = used < kWidth ? Shortened(g.comments, kWidth - used) : "";
  EmitText(lines, "");
  EmitText(lines, name + "  " + (comment.empty() ? "" : comment + "  ") + facts);
}

void AddGroup(Layout& lines, const GroupSummary& s, const StatsReport& report,
              const Journal& journal, const LabelStyle& style, const Units& u) {
  // Labels are wrapped text outside the columns, so the measuring pass skips the work of building
  // them.
  if (lines.printing) AddLabel(lines, s, report, journal, style, u);
  if (!s.analysed) return;
  for (bool inLength : {true, false}) {
    FillRow(lines, inLength ? UnitName(u.length) : ShownName(u.angle), inLength,
            {&s.offsetX, &s.offsetY, &s.offset, &s.extremeSpread, &s.meanRadius, &s.sigma, &s.cep50,
             &s.radius95},
            s.sigmaLow, s.sigmaHigh, u);
    EmitRow(lines);
  }
  if (!lines.printing) return;
  // The chance within the circle is given only where one was asked for and the group has a spread
  // to reckon it from.
  if (report.circle.given && s.dispersed)
    EmitText(lines, "  " + ChanceText(s.hit, report, u, false));
  if (s.elongation.notRound) EmitText(lines, "  Not " + NotRoundText(s.elongation).substr(4));
}

void AddPooled(Layout& lines, const PooledSummary& p, const char* title, const Units& u) {
  EmitText(lines, "");
  if (!p.estimated) {
    EmitText(lines, std::string(title) + ": no group of two or more hits.");
    return;
  }
  EmitText(lines, std::string(title) + ": " + Count(p.groups, "group", "groups") + ", " +
                      Count(p.shots, "hit", "hits") +
                      (p.commonDistance ? "" : " at several ranges") +
                      ", each about its own centre (" + std::to_string(p.degreesOfFreedom) +
                      " degrees of freedom)");
  // The pooled summary has no extreme spread. This stands in its place as "-", so the figures
  // after it stay under their headings.
  const Figure none{NAN, NAN};
  for (bool inLength : {true, false}) {
    // A pooled length has no meaning across different distances, so only the angle row remains.
    // Both passes skip it alike.
    if (inLength && !p.commonDistance) continue;
    FillRow(
        lines, inLength ? UnitName(u.length) : ShownName(u.angle), inLength,
        {&p.offsetX, &p.offsetY, &p.offset, &none, &p.meanRadius, &p.sigma, &p.cep50, &p.radius95},
        p.sigmaLow, p.sigmaHigh, u);
    EmitRow(lines);
  }
}

// What the pooled figures mean, in words; each line starts with lead.
void WritePooledWords(std::FILE* out, const PooledSummary& p, const StatsReport& report,
                      const Units& u, const std::string& lead) {
  if (!p.estimated) return;
  const std::size_t indent = lead.size() + 2;
  Wrap(out,
       lead + "Zero: the centre of the hits is " +
           Direction(p.offsetX, p.offsetY, u, p.commonDistance) +
           " of the aim; with 90% confidence the true centre is within " +
           BothText(p.centreRadius, u) + " of it, so " +
           (p.zeroOff ? "the zero is off." : "there is no evidence that the zero is off."),
       indent);
  std::string expected = lead + "Expected extreme spread at this sigma, on average:";
  // expectedSpread runs parallel to kExpectedSpreadShots: the same index gives the shots and the
  // spread expected for them.
  for (std::size_t i = 0; i < std::size(kExpectedSpreadShots); ++i)
    expected += std::string(i ? "," : "") + " " + std::to_string(kExpectedSpreadShots[i]) +
                " shots " + BothText(p.expectedSpread[i], u);
  Wrap(out, expected + ".", indent);
  if (report.circle.given) {
    // A circle given as a length covers a different angle at each range, so groups at several
    // ranges have no one chance for it, and the reader is told what to give instead.
    if (std::isfinite(p.hit.aboutCentre)) {
      Wrap(out, lead + ChanceText(p.hit, report, u, true), indent);
    } else {
      Wrap(out,
           lead +
               "Next shot within the circle: not known for groups at several ranges; "
               "give the circle as an angle.",
           indent);
    }
  }
  if (p.elongation.notRound) {
    Wrap(out, lead + "Shape: " + NotRoundText(p.elongation), indent);
  } else if (p.elongation.measured) {
    Wrap(out,
         lead + "Shape: " + ShownNumber(p.elongation.ratio, 1) +
             " times as long as it is wide, round enough for sigma, CEP and R95.",
         indent);
  }
}

void WriteComparison(std::FILE* out, const StatsReport& report, const SetNames& names,
                     const Units& u) {
  const PooledSummary &a = report.sets[0], &b = report.sets[1];
  const Comparison& c = report.comparison;
  std::fprintf(out, "\n");
  Wrap(out,
       "Comparing A (" + SetText(names.a) + ": " + Count(a.shots, "hit", "hits") + ") with B (" +
           SetText(names.b) + ": " + Count(b.shots, "hit", "hits") + "):",
       2);
  // Written as a negation so that a NaN ratio ends here too; it would pass a test for being zero
  // or less. Below this the ratio can be divided by.
  if (!(report.sigmaRatio > 0)) {
    Wrap(out, "  Nothing to compare: a set without spread.", 4);
    return;
  }
  Wrap(out,
       "  Sigma: A " + BothText(a.sigma, u) + ", B " + BothText(b.sigma, u) + ": B's is " +
           ShownNumber(1 / report.sigmaRatio, 2) + " times A's.",
       4);
  // The ratio is A's sigma over B's. At 1.25 the line above says that B's is 0.80 times A's, and B
  // is the tighter one.
  const bool bTighter = report.sigmaRatio > 1;
  std::string verdict;
  // The same p decides between a finding and no evidence; in the second case the direction seen in
  // the hits is still named, but not claimed.
  if (c.sigmaP < kComparisonAlpha) {
    verdict = bTighter ? "B is tighter than A" : "A is tighter than B";
  } else {
    verdict = report.sigmaRatio == 1 ? "No evidence that either is tighter"
              : bTighter             ? "No evidence that B is tighter"
                                     : "No evidence that A is tighter";
  }
  Wrap(out, "  " + verdict + " (" + Glued(PValueText(c.sigmaP)) + ").", 4);
  // Zero means that no number of shots up to kMostShotsNeeded was enough. Otherwise the total is
  // also told in groups: 60 shots in groups of 5 read as 12 groups.
  if (c.shotsNeeded > 0) {
    Wrap(out,
         "  To tell a ratio like this apart at the 5% level 8 times in 10 takes about " +
             std::to_string(c.shotsNeeded) + " shots of each (" +
             std::to_string(c.shotsNeeded / c.groupSize) + " groups of " +
             std::to_string(c.groupSize) + ").",
         4);
  } else {
    Wrap(out,
         "  Not even " + std::to_string(kMostShotsNeeded) +
             " shots of each would tell spreads this alike apart.",
         4);
  }
  // The shift of the centres can be told as a length only if both sets were shot at one and the
  // same distance; otherwise it is told as an angle.
  const bool lengths = a.commonDistance && b.commonDistance && a.distance == b.distance;
  const double range = lengths ? a.distance * MetresPer(report.distanceUnit) : 0;
  const double perLength = MetresPer(u.length);
  // Angle times range gives metres, and dividing by metres per unit gives the shown length: 0.0001
  // rad at 100 m is 0.01 m, or 10 mm. Without a common range the length is 0, but Direction then
  // reads the angle alone.
  const Figure dx{c.centreShift.x * range / perLength, c.centreShift.x};
  const Figure dy{c.centreShift.y * range / perLength, c.centreShift.y};
  Wrap(out,
       "  Centres: B's is " + Direction(dx, dy, u, lengths) + " of A's: " +
           (c.centreP < kComparisonAlpha ? "they differ" : "no evidence that they differ") + " (" +
           Glued(PValueText(c.centreP)) + ").",
       4);
}

void AddHeader(Layout& layout) {
  // Begins with an empty cell over the unit names. It is called in both passes, since a heading
  // can be wider than every figure below it.
  layout.row.text.clear();
  layout.row.ends.clear();
  for (const char* name :
       {"", "Right", "Up", "Offset", "ES", "MR", "Sigma", "90% CI", "CEP", "R95"})
    AddCell(layout.row, name);
  EmitRow(layout);
}

void AddPooledRows(Layout& layout, const StatsReport& report, const Units& u) {
  // When sets are compared, each has its own pooled rows in place of the single pool.
  if (report.comparing) {
    AddPooled(layout, report.sets[0], "Pooled A", u);
    AddPooled(layout, report.sets[1], "Pooled B", u);
  } else {
    AddPooled(layout, report.pooled, "Pooled", u);
  }
}

// What the parts measured on their threads, into layout.
void Merge(Layout& layout, const Layout& part) {
  // Maxima and flags give the same result in any order, so it does not matter how the groups were
  // divided among the threads.
  for (std::size_t c = 0; c < layout.widths.size(); ++c)
    layout.widths[c] = std::max(layout.widths[c], part.widths[c]);
  for (int kind = 0; kind < 2; ++kind)
    for (std::size_t c = 0; c < 13; ++c) {
      layout.largest[kind][c] = std::max(layout.largest[kind][c], part.largest[kind][c]);
      layout.negative[kind][c] = layout.negative[kind][c] || part.negative[kind][c];
      layout.measured[kind][c] = layout.measured[kind][c] || part.measured[kind][c];
    }
}

// Measures every row, then prints them: the groups on several threads at once.
void LayOut(std::FILE* out, const StatsReport& report, const Journal& journal,
            const LabelStyle& style, const Units& u) {
  Layout layout;
  layout.out = out;
  // One Layout for each possible range. A thread touches only parts[index], so measuring needs no
  // lock, and a part that stays unused merges as zeros.
  std::vector<Layout> parts(kMostThreads);
  ForRanges(report.groups.size(), [&](std::size_t index, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i)
      AddGroup(parts[index], report.groups[i], report, journal, style, u);
  });
  for (const Layout& part : parts) Merge(layout, part);
  AddHeader(layout);
  AddPooledRows(layout, report, u);
  // Every size must be in by now: the merged groups, the header and the pooled rows. What is added
  // later would not widen its column.
  FinishMeasure(layout, u);

  layout.printing = true;
  AddHeader(layout);
  // Each group is printed through a fresh Layout that takes over the final widths only. The shared
  // one is just read here, so groups can be written at the same time.
  WriteInOrder(out, report.groups.size(), [&](std::FILE* file, std::size_t i) {
    Layout part;
    part.out = file;
    part.printing = true;
    part.widths = layout.widths;
    AddGroup(part, report.groups[i], report, journal, style, u);
  });
  AddPooledRows(layout, report, u);
}

}  // namespace

// The one place where an unknown figure becomes "-". FinishMeasure also sizes the columns with it,
// so the text measured and the text printed follow the same rounding.
std::string ShownNumber(double v, int decimals) {
  return std::isfinite(v) ? common::FixedText(v, decimals) : "-";
}

std::string PValueText(double p) {
  if (!std::isfinite(p)) return "p unknown";
  if (p < 0.001) return "p < 0.001";
  // Small values get a third decimal, where it matters against a 5% limit: 0.0312 reads "p =
  // 0.031", while 0.42 reads "p = 0.42".
  return "p = " + ShownNumber(p, p < 0.1 ? 3 : 2);
}

void WriteStatsTable(std::FILE* out, const StatsReport& report, const Journal& journal,
                     const SetNames& sets) {
  const Units u{report.lengthUnit, report.angleUnit};
  // Chosen once for the whole report, so that a group has the same name in the table and in the
  // notes at the end.
  const LabelStyle style = ChooseLabelStyle(journal, report);
  LayOut(out, report, journal, style, u);
  // The blank line is printed only if sentences follow it; for a comparison one estimated set is
  // enough.
  const bool words = report.comparing ? report.sets[0].estimated || report.sets[1].estimated
                                      : report.pooled.estimated;
  if (words) std::fprintf(out, "\n");
  if (report.comparing) {
    for (int k = 0; k < 2; ++k) {
      if (!report.sets[k].estimated) continue;
      Wrap(out, std::string(k ? "B" : "A") + " (" + SetText(k ? sets.b : sets.a) + "):", 2);
      WritePooledWords(out, report.sets[k], report, u, "  ");
    }
    // A comparison needs a spread from both sets. With only one, its own sentences above are all
    // there is to say.
    if (report.sets[0].estimated && report.sets[1].estimated) WriteComparison(out, report, sets, u);
  } else {
    WritePooledWords(out, report.pooled, report, u, "");
  }
  std::fprintf(out, "\n");
  Wrap(out,
       "Right, Up: the centre from the aim point; Offset: how far. ES: extreme spread, centre to "
       "centre; MR: mean radius. Sigma: the shot-to-shot spread in each direction, bias-corrected "
       "Rayleigh estimate; 90% CI: where the true sigma lies, with 90% confidence. CEP, R95: the "
       "circles about the centre expected to hold 50% and 95% of hits.",
       0);
  // The notes come last, one for each group that has something to explain, and name it as the
  // table does.
  for (const GroupSummary& s : report.groups)
    if (!s.note.empty())
      Wrap(out, "Group " + GroupName(journal, style, s.group) + ": " + s.note + ".", 2);
}

}  // namespace stats
