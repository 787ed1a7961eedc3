/*
 * Writes a finished StatsReport to an open stream in three forms that share no state, so a caller
 * may use one or several in any order. The figures are taken as they are stored; only their text
 * is made here. The table gathers its rows in memory and hands them to PrintRows for aligning,
 * with values rounded by Fixed. CSV and JSON go out group by group and carry full precision
 * through Exact. Both walk kFigures, so they name the same figures in the same order.
 */
#include "stats/stats_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// Fixed decimals, or "-" when unknown.
std::string Fixed(double v, int decimals) {
  // The test comes first because to_chars would write a NaN or an infinity as a word instead of
  // failing.
  if (!std::isfinite(v)) return "-";
  char buffer[400];  // room for the largest double in fixed notation
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "-";
  std::string s(buffer, r.ptr);
  // A small negative value can round to zero and keep its sign. With one decimal -0.04 gives
  // "-0.0", made of nothing but signs, zeros and points, so the sign goes; -0.06 gives "-0.1" and
  // keeps it.
  if (s.find_first_not_of("-0.") == std::string::npos && s.front() == '-') s.erase(0, 1);  // -0.0
  return s;
}

// Shortest text that reads back as the same double, or "" when unknown.
std::string Exact(double v) {
  if (!std::isfinite(v)) return "";
  // Without a format to_chars picks the shorter of fixed and scientific notation. At most 17
  // digits, a sign, a point and an exponent are needed, well within the buffer.
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// The last digit stands for 0.1 mm, for 0.01 cm (the same step) or for 0.001 in, about 0.025 mm.
// The return after the switch serves only a value outside the enumerators.
int LengthDecimals(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::kMm:
      return 1;
    case LengthUnit::kCm:
      return 2;
    case LengthUnit::kIn:
      return 3;
  }
  return 1;
}

// The order of the enumerators is also the order of scaleNames in WriteStatsTable, which is
// indexed by their values; change both together.
enum class Scale { kLength, kMoa, kMil };

double Pick(const Figure& f, Scale scale) {
  return scale == Scale::kLength ? f.length : scale == Scale::kMoa ? f.moa : f.mil;
}

// A mil is about 3.4 MOA, so an angle in mil gets one decimal more to show a similar fineness.
int Decimals(const StatsReport& report, Scale scale) {
  return scale == Scale::kLength ? LengthDecimals(report.lengthUnit) : scale == Scale::kMoa ? 2 : 3;
}

// One unknown end makes the whole interval "-", so that no half interval such as "1.2 - -"
// appears.
std::string Interval(const Figure& low, const Figure& high, Scale scale, int decimals) {
  const double a = Pick(low, scale), b = Pick(high, scale);
  if (!std::isfinite(a) || !std::isfinite(b)) return "-";
  return Fixed(a, decimals) + " - " + Fixed(b, decimals);
}

// A whole distance shows no decimals, any other shows one: 100 becomes "100" and 45.72 becomes
// "45.7", each followed by the unit.
std::string Range(double distance, const StatsReport& report) {
  return Fixed(distance, distance == std::floor(distance) ? 0 : 1) + " " +
         UnitName(report.distanceUnit);
}

// Group numbers may repeat between journals, so the file is put in front of them as soon as two
// different names occur. An empty report or a single file gives false.
bool SeveralFiles(const StatsReport& report) {
  std::set<std::string> files;
  for (const GroupSummary& g : report.groups) files.insert(g.file);
  return files.size() > 1;
}

std::string Label(const GroupSummary& g, bool withFile) {
  return (withFile ? g.file + ":" : std::string()) + std::to_string(g.id);
}

using Row = std::vector<std::string>;

// Goes over the rows twice, first for each column's widest cell, then to pad and print. Rows may
// differ in length: a short one ends early, and an empty one becomes the blank line between
// groups.
void PrintRows(std::FILE* out, const std::vector<Row>& rows, std::size_t leftColumns) {
  std::vector<std::size_t> widths;
  for (const Row& row : rows) {
    if (row.size() > widths.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The subtraction is unsigned and cannot wrap, because the first pass has seen this same
      // cell.
      const std::string pad(widths[i] - row[i].size(), ' ');
      if (i > 0) line += "  ";
      // The first leftColumns cells are names and start at the left; the others are padded in
      // front, which lines up the last digits of figures with equal decimals.
      line += i < leftColumns ? row[i] + pad : pad + row[i];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles each quote
// inside: 5" becomes "5""".
std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string quoted = "\"";
  for (char c : s) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// ",length,moa,mil" (appended piece by piece: GCC 12 warns wrongly on "," + std::string).
void AppendFigure(std::string& line, const Figure& f) {
  for (double v : {f.length, f.moa, f.mil}) {
    line += ',';
    line += Exact(v);
  }
}

std::string JsonString(const std::string& s) {
  std::string j = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      j += '\\';
      j += static_cast<char>(c);
    } else if (c < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
      j += buffer;
    } else {
      j += static_cast<char>(c);
    }
  }
  return j + "\"";
}

// JSON has no notation for NaN or infinity, so the empty text from Exact turns into null.
std::string JsonNumber(double v) {
  const std::string s = Exact(v);
  return s.empty() ? "null" : s;
}

std::string JsonFigure(const Figure& f) {
  return "{\"length\": " + JsonNumber(f.length) + ", \"moa\": " + JsonNumber(f.moa) +
         ", \"mil\": " + JsonNumber(f.mil) + "}";
}

// Ties an output name to the members that hold the figure, so one loop can write any group or the
// pooled summary.
struct NamedFigure {
  const char* name;
  const Figure GroupSummary::*group;
  const Figure PooledSummary::*pooled;  // nullptr: not pooled
};

// The order here is the order of the CSV columns and of the JSON keys. The CSV header and its rows
// both loop over this list, so an entry added or moved here stays in step in both.
const NamedFigure kFigures[] = {
    {"offset_x", &GroupSummary::offsetX, nullptr},
    {"offset_y", &GroupSummary::offsetY, nullptr},
    {"offset", &GroupSummary::offset, nullptr},
    {"mean_radius", &GroupSummary::meanRadius, &PooledSummary::meanRadius},
    {"extreme_spread", &GroupSummary::extremeSpread, nullptr},
    {"sigma", &GroupSummary::sigma, &PooledSummary::sigma},
    {"sigma_low", &GroupSummary::sigmaLow, &PooledSummary::sigmaLow},
    {"sigma_high", &GroupSummary::sigmaHigh, &PooledSummary::sigmaHigh},
    {"cep50", &GroupSummary::cep50, &PooledSummary::cep50},
    {"radius95", &GroupSummary::radius95, &PooledSummary::radius95},
};

// lowerCamelCase of a CSV name, for JSON.
std::string CamelCase(const char* name) {
  std::string s;
  bool upper = false;
  for (const char* c = name; *c; ++c) {
    if (*c == '_') {
      upper = true;
    } else {
      // Drops each underscore and raises the letter after it: "mean_radius" gives "meanRadius",
      // while "cep50" stays as it is. The letters are compared as ASCII, so the locale has no say.
      s += upper && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
      upper = false;
    }
  }
  return s;
}

}  // namespace

void WriteStatsTable(std::FILE* out, const StatsReport& report) {
  const bool withFile = SeveralFiles(report);
  std::vector<Row> rows;
  rows.push_back({"Group", "Shots", "Range", "Unit", "Centre X", "Centre Y", "Right", "Up",
                  "Offset", "MR", "ES", "Sigma", "Sigma 90% CI", "CEP", "R95"});
  const char* scaleNames[] = {UnitName(report.lengthUnit), "MOA", "mil"};
  for (const GroupSummary& g : report.groups) {
    // An empty row prints as a blank line and sets each group apart from what is above it.
    rows.push_back({});
    if (!g.analysed) {
      // Four cells are enough for a group without figures; its reason follows below the table as a
      // note.
      rows.push_back({Label(g, withFile), std::to_string(g.shots), "-", "-"});
      continue;
    }
    for (Scale scale : {Scale::kLength, Scale::kMoa, Scale::kMil}) {
      const int n = Decimals(report, scale);
      // The label, shots, range and centre stand on the length line only, and are blank on the MOA
      // and mil lines below it.
      const bool first = scale == Scale::kLength;
      const int lengthDecimals = LengthDecimals(report.lengthUnit);
      rows.push_back({first ? Label(g, withFile) : "", first ? std::to_string(g.shots) : "",
                      first ? Range(g.distance, report) : "", scaleNames[static_cast<int>(scale)],
                      first ? Fixed(g.centre.x, lengthDecimals) : "",
                      first ? Fixed(g.centre.y, lengthDecimals) : "",
                      Fixed(Pick(g.offsetX, scale), n), Fixed(Pick(g.offsetY, scale), n),
                      Fixed(Pick(g.offset, scale), n), Fixed(Pick(g.meanRadius, scale), n),
                      Fixed(Pick(g.extremeSpread, scale), n), Fixed(Pick(g.sigma, scale), n),
                      Interval(g.sigmaLow, g.sigmaHigh, scale, n), Fixed(Pick(g.cep50, scale), n),
                      Fixed(Pick(g.radius95, scale), n)});
    }
  }
  const PooledSummary& p = report.pooled;
  if (p.estimated) {
    rows.push_back({});
    for (Scale scale : {Scale::kLength, Scale::kMoa, Scale::kMil}) {
      const int n = Decimals(report, scale);
      const bool first = scale == Scale::kLength;
      // With groups at different distances a pooled length has no single meaning, so that line is
      // left out. The label, the shots and "mixed" then move to the MOA line, which has become the
      // first.
      if (first && !p.commonDistance) continue;
      const bool label = first || (!p.commonDistance && scale == Scale::kMoa);
      rows.push_back({label ? "Pooled" : "", label ? std::to_string(p.shots) : "",
                      label ? (p.commonDistance ? Range(p.distance, report) : "mixed") : "",
                      scaleNames[static_cast<int>(scale)], "", "", "", "", "",
                      Fixed(Pick(p.meanRadius, scale), n), "", Fixed(Pick(p.sigma, scale), n),
                      Interval(p.sigmaLow, p.sigmaHigh, scale, n), Fixed(Pick(p.cep50, scale), n),
                      Fixed(Pick(p.radius95, scale), n)});
    }
  }
  PrintRows(out, rows, 1);
  std::fprintf(out, "\n");
  if (p.estimated) {
    std::fprintf(out,
                 "Pooled: %lld groups of two or more hits, %lld hits, each about its own centre; "
                 "%lld degrees of freedom.\n",
                 static_cast<long long>(p.groups), static_cast<long long>(p.shots),
                 static_cast<long long>(p.degreesOfFreedom));
    if (!p.commonDistance)
      std::fprintf(out,
                   "Pooled figures are angles only: the groups were shot at different ranges.\n");
  } else {
    std::fprintf(out, "Pooled: no group of two or more hits.\n");
  }
  std::fprintf(out,
               "Sigma: bias-corrected Rayleigh estimate with its 90%% confidence interval; CEP and "
               "R95: radii expected to hold 50%% and 95%% of hits.\n");
  for (const GroupSummary& g : report.groups)
    if (!g.note.empty())
      std::fprintf(out, "Group %s: %s.\n", Label(g, withFile).c_str(), g.note.c_str());
}

void WriteStatsCsv(std::FILE* out, const StatsReport& report) {
  std::string line =
      "file,group,session,status,date,first_row,shots,distance,distance_unit,length_unit,"
      "centre_x,centre_y";
  for (const NamedFigure& f : kFigures)
    line += std::string(",") + f.name + "," + f.name + "_moa," + f.name + "_mil";
  std::fprintf(out, "%s,note\n", line.c_str());
  const std::string units =
      std::string(UnitName(report.distanceUnit)) + "," + UnitName(report.lengthUnit);
  for (const GroupSummary& g : report.groups) {
    // A group that was not analysed keeps its place with an empty distance and centre. The lone
    // "," stands for the two empty centre fields, so every row has as many fields as the header.
    line = CsvField(g.file) + "," + std::to_string(g.id) + "," + CsvField(g.session) + "," +
           CsvField(g.status) + "," + CsvField(g.date) + "," + std::to_string(g.firstRow) + "," +
           std::to_string(g.shots) + "," + (g.analysed ? Exact(g.distance) : "") + "," + units +
           "," + (g.analysed ? Exact(g.centre.x) + "," + Exact(g.centre.y) : ",");
    for (const NamedFigure& f : kFigures) AppendFigure(line, g.*f.group);
    std::fprintf(out, "%s,%s\n", line.c_str(), CsvField(g.note).c_str());
  }
  const PooledSummary& p = report.pooled;
  if (!p.estimated) return;
  // The commas place "pooled" under group and the shots under shots, leaving the five fields about
  // a single group's origin blank: file, session, status, date and first_row. The two at the end
  // leave the centre empty.
  line = ",pooled,,,,," + std::to_string(p.shots) + "," +
         (p.commonDistance ? Exact(p.distance) : "") + "," + units + ",,";
  for (const NamedFigure& f : kFigures) {
    if (f.pooled) {
      AppendFigure(line, p.*f.pooled);
    } else {
      // Three empty fields, for length, MOA and mil, keep the later figures under their own
      // headings.
      line += ",,,";
    }
  }
  // The text holds a comma of its own, so CsvField puts it in quotes and it stays one field.
  std::fprintf(out, "%s,%s\n", line.c_str(),
               CsvField(std::to_string(p.groups) + " groups, " +
                        std::to_string(p.degreesOfFreedom) + " degrees of freedom")
                   .c_str());
}

void WriteStatsJson(std::FILE* out, const StatsReport& report) {
  std::fprintf(out, "{\n  \"lengthUnit\": \"%s\",\n  \"distanceUnit\": \"%s\",\n",
               UnitName(report.lengthUnit), UnitName(report.distanceUnit));
  std::fprintf(out, "  \"confidence\": %s,\n  \"groups\": [",
               JsonNumber(report.confidence).c_str());
  bool firstGroup = true;
  for (const GroupSummary& g : report.groups) {
    // The comma goes before each object but the first, so none is left hanging before the closing
    // bracket.
    std::string o = firstGroup ? "\n    {" : ",\n    {";
    firstGroup = false;
    o += "\"file\": " + JsonString(g.file) + ", \"group\": " + std::to_string(g.id) +
         ", \"firstRow\": " + std::to_string(g.firstRow) +
         ", \"session\": " + JsonString(g.session) + ", \"status\": " + JsonString(g.status) +
         ", \"date\": " + JsonString(g.date) + ", \"comments\": " + JsonString(g.comments) +
         ", \"shots\": " + std::to_string(g.shots) +
         ", \"analysed\": " + (g.analysed ? "true" : "false") +
         ", \"distance\": " + (g.analysed ? JsonNumber(g.distance) : "null") + ", \"centre\": " +
         (g.analysed
              ? "{\"x\": " + JsonNumber(g.centre.x) + ", \"y\": " + JsonNumber(g.centre.y) + "}"
              : "null");
    for (const NamedFigure& f : kFigures)
      o += ", \"" + CamelCase(f.name) + "\": " + JsonFigure(g.*f.group);
    o += ", \"note\": " + (g.note.empty() ? std::string("null") : JsonString(g.note)) + "}";
    std::fprintf(out, "%s", o.c_str());
  }
  // With no groups the bracket closes at once, as "[]".
  std::fprintf(out, "%s],\n  \"pooled\": ", report.groups.empty() ? "" : "\n  ");
  const PooledSummary& p = report.pooled;
  if (!p.estimated) {
    // This ends the outer object as well, since the return skips the code that would close it.
    std::fprintf(out, "null\n}\n");
    return;
  }
  std::string o = "{\"groups\": " + std::to_string(p.groups) +
                  ", \"shots\": " + std::to_string(p.shots) +
                  ", \"degreesOfFreedom\": " + std::to_string(p.degreesOfFreedom) +
                  ", \"distance\": " + (p.commonDistance ? JsonNumber(p.distance) : "null");
  for (const NamedFigure& f : kFigures)
    if (f.pooled) o += ", \"" + CamelCase(f.name) + "\": " + JsonFigure(p.*f.pooled);
  std::fprintf(out, "%s}\n}\n", o.c_str());
}
