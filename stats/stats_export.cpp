#include "stats/stats_export.h"

#include <cmath>
#include <string>

#include "stats/expected_spread.h"
#include "stats/number_text.h"

namespace stats {

namespace {

constexpr AngleUnit kAngles[] = {AngleUnit::Moa, AngleUnit::Mil, AngleUnit::Iphy};

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string quoted = "\"";
  for (char c : s) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// ",length,moa,mil,iphy" (appended piece by piece: GCC 12 warns wrongly on "," + std::string).
void AppendFigure(std::string& line, const Figure& f) {
  line += ',';
  line += ExactText(f.length);
  for (AngleUnit a : kAngles) {
    line += ',';
    line += ExactText(f.angle / RadiansPer(a));
  }
}

void AppendFields(std::string& line, std::initializer_list<std::string> fields) {
  for (const std::string& f : fields) {
    line += ',';
    line += f;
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

std::string JsonNumber(double v) {
  const std::string s = ExactText(v);
  return s.empty() ? "null" : s;
}

std::string JsonBool(bool known, bool v) {
  return known ? (v ? "true" : "false") : "null";
}

std::string JsonFigure(const Figure& f) {
  if (!std::isfinite(f.length) && !std::isfinite(f.angle)) return "null";
  std::string s = "{\"length\": " + JsonNumber(f.length);
  for (AngleUnit a : kAngles)
    s += std::string(", \"") + UnitName(a) + "\": " + JsonNumber(f.angle / RadiansPer(a));
  return s + "}";
}

std::string JsonChance(const StatsReport& report, const HitChance& h) {
  if (!report.circle.given) return "null";
  return "{\"radius\": " + JsonFigure(h.radius) +
         ", \"aboutCentre\": " + JsonNumber(h.aboutCentre) +
         ", \"aboutAim\": " + JsonNumber(h.aboutAim) + "}";
}

std::string JsonShape(const Elongation& e) {
  const bool known = e.measured;
  return ", \"elongation\": " + JsonNumber(known ? e.ratio : NAN) +
         ", \"elongationP\": " + JsonNumber(known ? e.p : NAN) +
         ", \"elongationAxis\": " + JsonNumber(known ? e.axisDegrees : NAN) +
         ", \"notRound\": " + JsonBool(known, e.notRound);
}

struct NamedFigure {
  const char* csv;
  const char* json;
  const Figure GroupSummary::*group;
  const Figure PooledSummary::*pooled;  // nullptr: not pooled
};

const NamedFigure kFigures[] = {
    {"offset_x", "offsetX", &GroupSummary::offsetX, &PooledSummary::offsetX},
    {"offset_y", "offsetY", &GroupSummary::offsetY, &PooledSummary::offsetY},
    {"offset", "offset", &GroupSummary::offset, &PooledSummary::offset},
    {"mean_radius", "meanRadius", &GroupSummary::meanRadius, &PooledSummary::meanRadius},
    {"extreme_spread", "extremeSpread", &GroupSummary::extremeSpread, nullptr},
    {"sigma", "sigma", &GroupSummary::sigma, &PooledSummary::sigma},
    {"sigma_low", "sigmaLow", &GroupSummary::sigmaLow, &PooledSummary::sigmaLow},
    {"sigma_high", "sigmaHigh", &GroupSummary::sigmaHigh, &PooledSummary::sigmaHigh},
    {"cep50", "cep50", &GroupSummary::cep50, &PooledSummary::cep50},
    {"radius95", "radius95", &GroupSummary::radius95, &PooledSummary::radius95},
    {"centre_ci_radius", "centreCiRadius", &GroupSummary::centreRadius,
     &PooledSummary::centreRadius},
    {"calibre", "calibre", &GroupSummary::calibre, nullptr},
};

const char* SetName(Membership set) {
  return set == Membership::SetA ? "A" : set == Membership::SetB ? "B" : "";
}

std::string JsonPooled(const StatsReport& report, const PooledSummary& p) {
  if (!p.estimated) return "null";
  std::string o = "{\"groups\": " + std::to_string(p.groups) +
                  ", \"shots\": " + std::to_string(p.shots) +
                  ", \"degreesOfFreedom\": " + std::to_string(p.degreesOfFreedom) +
                  ", \"distance\": " + (p.commonDistance ? JsonNumber(p.distance) : "null");
  for (const NamedFigure& f : kFigures)
    if (f.pooled) o += std::string(", \"") + f.json + "\": " + JsonFigure(p.*f.pooled);
  o += ", \"zeroOff\": " + JsonBool(true, p.zeroOff) + ", \"expectedEs\": {";
  for (std::size_t i = 0; i < std::size(kExpectedSpreadShots); ++i)
    o += std::string(i ? ", " : "") + "\"" + std::to_string(kExpectedSpreadShots[i]) +
         "\": " + JsonFigure(p.expectedSpread[i]);
  o += "}" + JsonShape(p.elongation);
  return o + ", \"hitProbability\": " + JsonChance(report, p.hit) + "}";
}

}  // namespace

void WriteStatsCsv(std::FILE* out, const StatsReport& report, const Journal& journal) {
  std::string line =
      "file,group,session,status,date,comments,first_row,shots,distance,distance_unit,"
      "length_unit,centre_x,centre_y";
  for (const NamedFigure& f : kFigures)
    line += std::string(",") + f.csv + "," + f.csv + "_moa," + f.csv + "_mil," + f.csv + "_iphy";
  line +=
      ",zero_off,elongation,elongation_p,elongation_axis,not_round,hit_radius,hit_radius_moa,"
      "hit_radius_mil,hit_radius_iphy,hit_about_centre,hit_about_aim,note";
  std::fprintf(out, "%s\n", line.c_str());
  const std::string units =
      std::string(UnitName(report.distanceUnit)) + "," + UnitName(report.lengthUnit);
  const double perLength = MetresPer(report.lengthUnit);
  for (const GroupSummary& s : report.groups) {
    const JournalGroup& g = journal.groups[s.group];
    line = CsvField(journal.files[static_cast<std::size_t>(g.file)]) + "," + std::to_string(g.id) +
           "," +
           CsvField(g.session >= 0 ? journal.sessions[static_cast<std::size_t>(g.session)] : "");
    AppendFields(line, {CsvField(g.status), CsvField(g.date), CsvField(g.comments),
                        std::to_string(g.firstRow), std::to_string(s.shots),
                        s.analysed ? ExactText(s.distance) : "", units,
                        s.analysed ? ExactText(s.centre.x / perLength) : "",
                        s.analysed ? ExactText(s.centre.y / perLength) : ""});
    for (const NamedFigure& f : kFigures) AppendFigure(line, s.*f.group);
    const bool shaped = s.elongation.measured;
    AppendFields(
        line,
        {s.dispersed ? (s.zeroOff ? "1" : "0") : "", shaped ? ExactText(s.elongation.ratio) : "",
         shaped ? ExactText(s.elongation.p) : "", shaped ? ExactText(s.elongation.axisDegrees) : "",
         shaped ? (s.elongation.notRound ? "1" : "0") : ""});
    AppendFigure(line, s.hit.radius);
    AppendFields(line, {ExactText(s.hit.aboutCentre), ExactText(s.hit.aboutAim), CsvField(s.note)});
    std::fprintf(out, "%s\n", line.c_str());
  }
  const PooledSummary& p = report.pooled;
  if (!p.estimated) return;
  line = ",pooled,,,,,," + std::to_string(p.shots) + "," +
         (p.commonDistance ? ExactText(p.distance) : "") + "," + units + ",,";
  for (const NamedFigure& f : kFigures) {
    if (f.pooled) {
      AppendFigure(line, p.*f.pooled);
    } else {
      line += ",,,,";
    }
  }
  const bool shaped = p.elongation.measured;
  AppendFields(line, {p.zeroOff ? "1" : "0", shaped ? ExactText(p.elongation.ratio) : "",
                      shaped ? ExactText(p.elongation.p) : "",
                      shaped ? ExactText(p.elongation.axisDegrees) : "",
                      shaped ? (p.elongation.notRound ? "1" : "0") : ""});
  AppendFigure(line, p.hit.radius);
  AppendFields(line, {ExactText(p.hit.aboutCentre), ExactText(p.hit.aboutAim),
                      CsvField(std::to_string(p.groups) + " groups, " +
                               std::to_string(p.degreesOfFreedom) + " degrees of freedom")});
  std::fprintf(out, "%s\n", line.c_str());
}

void WriteStatsJson(std::FILE* out, const StatsReport& report, const Journal& journal,
                    const SetNames& sets) {
  std::fprintf(out, "{\n  \"lengthUnit\": \"%s\",\n  \"distanceUnit\": \"%s\",\n",
               UnitName(report.lengthUnit), UnitName(report.distanceUnit));
  std::fprintf(out, "  \"confidence\": %s,\n  \"groups\": [",
               JsonNumber(report.confidence).c_str());
  const double perLength = MetresPer(report.lengthUnit);
  bool firstGroup = true;
  for (const GroupSummary& s : report.groups) {
    const JournalGroup& g = journal.groups[s.group];
    std::string o = firstGroup ? "\n    {" : ",\n    {";
    firstGroup = false;
    o += "\"file\": " + JsonString(journal.files[static_cast<std::size_t>(g.file)]) +
         ", \"group\": " + std::to_string(g.id) + ", \"firstRow\": " + std::to_string(g.firstRow) +
         ", \"session\": " +
         (g.session >= 0 ? JsonString(journal.sessions[static_cast<std::size_t>(g.session)])
                         : "null") +
         ", \"status\": " + JsonString(g.status) + ", \"date\": " + JsonString(g.date) +
         ", \"comments\": " + JsonString(g.comments) + ", \"shots\": " + std::to_string(s.shots) +
         ", \"analysed\": " + (s.analysed ? "true" : "false") +
         ", \"distance\": " + (s.analysed ? JsonNumber(s.distance) : "null") + ", \"centre\": " +
         (s.analysed ? "{\"x\": " + JsonNumber(s.centre.x / perLength) +
                           ", \"y\": " + JsonNumber(s.centre.y / perLength) + "}"
                     : "null");
    if (report.comparing) o += std::string(", \"set\": \"") + SetName(s.set) + "\"";
    for (const NamedFigure& f : kFigures)
      o += std::string(", \"") + f.json + "\": " + JsonFigure(s.*f.group);
    o += ", \"zeroOff\": " + JsonBool(s.dispersed, s.zeroOff) + JsonShape(s.elongation) +
         ", \"hitProbability\": " + (s.dispersed ? JsonChance(report, s.hit) : "null") +
         ", \"note\": " + (s.note.empty() ? std::string("null") : JsonString(s.note)) + "}";
    std::fprintf(out, "%s", o.c_str());
  }
  std::fprintf(out, "%s]", report.groups.empty() ? "" : "\n  ");
  if (!report.comparing) {
    std::fprintf(out, ",\n  \"pooled\": %s\n}\n", JsonPooled(report, report.pooled).c_str());
    return;
  }
  const Comparison& c = report.comparison;
  const bool compared = report.sigmaRatio > 0;
  const bool lengths = report.sets[0].commonDistance && report.sets[1].commonDistance &&
                       report.sets[0].distance == report.sets[1].distance;
  const double range = lengths ? report.sets[0].distance * MetresPer(report.distanceUnit) : NAN;
  std::string o = ",\n  \"comparison\": {\"a\": {\"chosen\": " + JsonString(sets.a) +
                  ", \"pooled\": " + JsonPooled(report, report.sets[0]) +
                  "},\n    \"b\": {\"chosen\": " + JsonString(sets.b) +
                  ", \"pooled\": " + JsonPooled(report, report.sets[1]) + "},\n    ";
  if (compared) {
    o += "\"sigmaRatio\": " + JsonNumber(report.sigmaRatio) +
         ", \"varianceRatio\": " + JsonNumber(c.varianceRatio) +
         ", \"sigmaP\": " + JsonNumber(c.sigmaP) + ", \"centreP\": " + JsonNumber(c.centreP) +
         ", \"centreShift\": {\"x\": " +
         JsonFigure({c.centreShift.x * range / perLength, c.centreShift.x}) +
         ", \"y\": " + JsonFigure({c.centreShift.y * range / perLength, c.centreShift.y}) +
         "}, \"shotsNeeded\": " + (c.shotsNeeded > 0 ? std::to_string(c.shotsNeeded) : "null") +
         ", \"groupSize\": " + std::to_string(c.groupSize) + "}";
  } else {
    o += "\"sigmaRatio\": null, \"varianceRatio\": null, \"sigmaP\": null, \"centreP\": null, "
         "\"centreShift\": null, \"shotsNeeded\": null, \"groupSize\": null}";
  }
  std::fprintf(out, "%s\n}\n", o.c_str());
}

}  // namespace stats
