#include "stats/stats_table.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "stats/expected_spread.h"
#include "stats/group_label.h"
#include "stats/number_text.h"

namespace stats {

namespace {

constexpr std::size_t kWidth = 80;

// A blank that Wrap never breaks a line at: between a number and its unit, say.
constexpr char kGlue[] = "\x1f";

std::string Glued(std::string s) {
  for (char& c : s)
    if (c == ' ') c = kGlue[0];
  return s;
}

void PrintUnglued(std::FILE* out, std::string line) {
  for (char& c : line)
    if (c == kGlue[0]) c = ' ';
  std::fprintf(out, "%s\n", line.c_str());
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

int AngleDecimals(AngleUnit unit) {
  return unit == AngleUnit::Mil ? 3 : 2;
}

struct Units {
  LengthUnit length;
  AngleUnit angle;
};

std::string LengthText(double v, const Units& u) {
  return FixedText(v, LengthDecimals(u.length));
}

std::string AngleText(double radians, const Units& u) {
  return FixedText(radians / RadiansPer(u.angle), AngleDecimals(u.angle));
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
  return FixedText(v, 0) + "%";
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string RangeText(double distance, DistanceUnit unit) {
  return FixedText(distance, distance == std::floor(distance) ? 0 : 1) + " " + UnitName(unit);
}

// Right or left and up or down, as a shooter says it: "4.6 mm right and 0.2 mm low".
std::string Direction(const Figure& x, const Figure& y, const Units& u, bool lengths) {
  auto part = [&](const Figure& f, const char* plus, const char* minus) {
    const double v = lengths ? f.length : f.angle;
    const std::string size = lengths ? LengthText(std::fabs(v), u) + kGlue + UnitName(u.length)
                                     : AngleText(std::fabs(v), u) + kGlue + ShownName(u.angle);
    return size + " " + (v < 0 ? minus : plus);
  };
  return part(x, "right", "left") + " and " + part(y, "high", "low");
}

std::size_t Characters(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Writes text as lines of at most kWidth columns, the later ones indented.
void Wrap(std::FILE* out, const std::string& text, std::size_t indent) {
  if (Characters(text) <= kWidth) {
    PrintUnglued(out, text);
    return;
  }
  std::size_t start = std::min(text.size(), text.find_first_not_of(' '));
  std::string line(start, ' ');
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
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

using Row = std::vector<std::string>;

// One line of the table: a row of figures in columns, or text wrapped to the width.
struct Line {
  bool figures = false;
  Row cells;
  std::string text;
  std::size_t indent = 0;  // of the text's later lines
};

Row FigureRow(const char* unitName, bool inLength, const Figure& x, const Figure& y,
              const Figure& offset, const Figure& spread, const Figure& meanRadius,
              const Figure& sigma, const Figure& low, const Figure& high, const Figure& cep,
              const Figure& r95, const Units& u) {
  auto text = [&](const Figure& f) {
    return inLength ? LengthText(f.length, u) : AngleText(f.angle, u);
  };
  std::string interval = "-";
  if (std::isfinite(inLength ? low.length : low.angle) &&
      std::isfinite(inLength ? high.length : high.angle))
    interval = text(low) + " - " + text(high);
  return {std::string("  ") + unitName,
          text(x),
          text(y),
          text(offset),
          text(spread),
          text(meanRadius),
          text(sigma),
          interval,
          text(cep),
          text(r95)};
}

void PrintLines(std::FILE* out, const std::vector<Line>& lines) {
  std::vector<std::size_t> widths;
  for (const Line& line : lines) {
    if (!line.figures) continue;
    if (line.cells.size() > widths.size()) widths.resize(line.cells.size(), 0);
    for (std::size_t i = 0; i < line.cells.size(); ++i)
      widths[i] = std::max(widths[i], line.cells[i].size());
  }
  for (const Line& line : lines) {
    if (!line.figures) {
      Wrap(out, line.text, line.indent);
      continue;
    }
    std::string s;
    for (std::size_t i = 0; i < line.cells.size(); ++i) {
      const std::string pad(widths[i] - line.cells[i].size(), ' ');
      if (i > 0) s += "  ";
      s += i == 0 ? line.cells[i] + pad : pad + line.cells[i];
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    std::fprintf(out, "%s\n", s.c_str());
  }
}

Line TextLine(std::string text, std::size_t indent = 4) {
  Line l;
  l.text = std::move(text);
  l.indent = indent;
  return l;
}

Line FiguresLine(Row cells) {
  Line l;
  l.figures = true;
  l.cells = std::move(cells);
  return l;
}

// Which way a group is strung, from its long axis (degrees from level, counter-clockwise).
std::string StrungText(double axisDegrees) {
  const double a = std::fabs(axisDegrees);
  if (a >= 67.5) return "strung up and down";
  if (a <= 22.5) return "strung left and right";
  return axisDegrees > 0 ? "strung on a slant rising to the right"
                         : "strung on a slant falling to the right";
}

std::string NotRoundText(const Elongation& e) {
  const std::string size = std::isfinite(e.ratio)
                               ? FixedText(e.ratio, 1) + " times as long as it is wide"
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
  if (chosen.size() >= 8 && EqualsIgnoringCase(chosen.substr(0, 8), "comment:"))
    return "comment " + chosen.substr(8);
  return (chosen.find_first_of(",-") == std::string::npos ? "group " : "groups ") + chosen;
}

void AddGroup(std::vector<Line>& lines, const GroupSummary& s, const StatsReport& report,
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
  const std::size_t used = Characters(name) + Characters(facts) + 4;
  const std::string comment = used < kWidth ? Shortened(g.comments, kWidth - used) : "";
  lines.push_back(TextLine(""));
  lines.push_back(TextLine(name + "  " + (comment.empty() ? "" : comment + "  ") + facts));
  if (!s.analysed) return;
  for (bool inLength : {true, false})
    lines.push_back(
        FiguresLine(FigureRow(inLength ? UnitName(u.length) : ShownName(u.angle), inLength,
                              s.offsetX, s.offsetY, s.offset, s.extremeSpread, s.meanRadius,
                              s.sigma, s.sigmaLow, s.sigmaHigh, s.cep50, s.radius95, u)));
  if (report.circle.given && s.dispersed)
    lines.push_back(TextLine("  " + ChanceText(s.hit, report, u, false)));
  if (s.elongation.notRound)
    lines.push_back(TextLine("  Not " + NotRoundText(s.elongation).substr(4)));
}

void AddPooled(std::vector<Line>& lines, const PooledSummary& p, const char* title,
               const Units& u) {
  lines.push_back(TextLine(""));
  if (!p.estimated) {
    lines.push_back(TextLine(std::string(title) + ": no group of two or more hits."));
    return;
  }
  lines.push_back(TextLine(std::string(title) + ": " + Count(p.groups, "group", "groups") + ", " +
                           Count(p.shots, "hit", "hits") +
                           (p.commonDistance ? "" : " at several ranges") +
                           ", each about its own centre (" + std::to_string(p.degreesOfFreedom) +
                           " degrees of freedom)"));
  const Figure none{NAN, NAN};
  for (bool inLength : {true, false}) {
    if (inLength && !p.commonDistance) continue;
    lines.push_back(FiguresLine(FigureRow(
        inLength ? UnitName(u.length) : ShownName(u.angle), inLength, p.offsetX, p.offsetY,
        p.offset, none, p.meanRadius, p.sigma, p.sigmaLow, p.sigmaHigh, p.cep50, p.radius95, u)));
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
  for (std::size_t i = 0; i < std::size(kExpectedSpreadShots); ++i)
    expected += std::string(i ? "," : "") + " " + std::to_string(kExpectedSpreadShots[i]) +
                " shots " + BothText(p.expectedSpread[i], u);
  Wrap(out, expected + ".", indent);
  if (report.circle.given) {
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
         lead + "Shape: " + FixedText(p.elongation.ratio, 1) +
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
  if (!(report.sigmaRatio > 0)) {
    Wrap(out, "  Nothing to compare: a set without spread.", 4);
    return;
  }
  Wrap(out,
       "  Sigma: A " + BothText(a.sigma, u) + ", B " + BothText(b.sigma, u) + ": B's is " +
           FixedText(1 / report.sigmaRatio, 2) + " times A's.",
       4);
  const bool bTighter = report.sigmaRatio > 1;
  std::string verdict;
  if (c.sigmaP < kComparisonAlpha) {
    verdict = bTighter ? "B is tighter than A" : "A is tighter than B";
  } else {
    verdict = report.sigmaRatio == 1 ? "No evidence that either is tighter"
              : bTighter             ? "No evidence that B is tighter"
                                     : "No evidence that A is tighter";
  }
  Wrap(out, "  " + verdict + " (" + Glued(PValueText(c.sigmaP)) + ").", 4);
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
  const bool lengths = a.commonDistance && b.commonDistance && a.distance == b.distance;
  const double range = lengths ? a.distance * MetresPer(report.distanceUnit) : 0;
  const double perLength = MetresPer(u.length);
  const Figure dx{c.centreShift.x * range / perLength, c.centreShift.x};
  const Figure dy{c.centreShift.y * range / perLength, c.centreShift.y};
  Wrap(out,
       "  Centres: B's is " + Direction(dx, dy, u, lengths) + " of A's: " +
           (c.centreP < kComparisonAlpha ? "they differ" : "no evidence that they differ") + " (" +
           Glued(PValueText(c.centreP)) + ").",
       4);
}

}  // namespace

std::string PValueText(double p) {
  if (!std::isfinite(p)) return "p unknown";
  if (p < 0.001) return "p < 0.001";
  return "p = " + FixedText(p, p < 0.1 ? 3 : 2);
}

void WriteStatsTable(std::FILE* out, const StatsReport& report, const Journal& journal,
                     const SetNames& sets) {
  const Units u{report.lengthUnit, report.angleUnit};
  const LabelStyle style = ChooseLabelStyle(journal, report);
  std::vector<Line> lines;
  lines.push_back(
      FiguresLine({"", "Right", "Up", "Offset", "ES", "MR", "Sigma", "90% CI", "CEP", "R95"}));
  for (const GroupSummary& s : report.groups) AddGroup(lines, s, report, journal, style, u);
  if (report.comparing) {
    AddPooled(lines, report.sets[0], "Pooled A", u);
    AddPooled(lines, report.sets[1], "Pooled B", u);
  } else {
    AddPooled(lines, report.pooled, "Pooled", u);
  }
  PrintLines(out, lines);
  std::fprintf(out, "\n");
  if (report.comparing) {
    for (int k = 0; k < 2; ++k) {
      if (!report.sets[k].estimated) continue;
      Wrap(out, std::string(k ? "B" : "A") + " (" + SetText(k ? sets.b : sets.a) + "):", 2);
      WritePooledWords(out, report.sets[k], report, u, "  ");
    }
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
  for (const GroupSummary& s : report.groups)
    if (!s.note.empty())
      Wrap(out, "Group " + GroupName(journal, style, s.group) + ": " + s.note + ".", 2);
}

}  // namespace stats
