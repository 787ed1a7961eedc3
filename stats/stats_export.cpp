/*
 * Writes a finished StatsReport as CSV or JSON and computes almost nothing itself. Small Add
 * functions append to a string, row and object builders combine them, and Flush hands the text to
 * the stream. Groups go through WriteInOrder with a buffer for each call, so the text before and
 * after them must be flushed separately to keep its place. The table kFigures drives the CSV
 * header, the CSV rows and the JSON members alike, which keeps names and values in step. Values
 * that are not finite stand for figures that could not be computed.
 */
#include "stats/stats_export.h"

#include <cmath>
#include <string>
#include <string_view>

#include "common/number_text.h"
#include "stats/expected_spread.h"
#include "stats/parallel_work.h"

// Each line is appended piece by piece to one buffer: strings put together with + for every
// field took three times as long at 10^5 groups.

namespace stats {

namespace {

// IPHY is left out: it is MOA times 1.047198, and the output is large enough.
constexpr AngleUnit kAngles[] = {AngleUnit::Moa, AngleUnit::Mil};

// The shortest digits that read back as v; nothing when v is not finite.
void AddNumber(std::string& o, double v) {
  // Adding nothing is what makes a field empty in CSV. JSON needs a word in that place and so goes
  // through AddJsonNumber.
  if (std::isfinite(v)) o += common::ShortestText(v);
}

void AddInteger(std::string& o, std::int64_t v) {
  o += common::IntegerText(v);
}

// Quotes a field only when a comma, quote or line break would otherwise split it. Inner quotes are
// doubled: 5" group becomes "5"" group".
void AddCsvField(std::string& o, std::string_view s) {
  if (s.find_first_of(",\"\n\r") == std::string_view::npos) {
    o.append(s);
    return;
  }
  o += '"';
  for (char c : s) {
    if (c == '"') o += '"';
    o += c;
  }
  o += '"';
}

// ",length,moa,mil".
void AddCsvFigure(std::string& o, const Figure& f) {
  // The commas are written whether or not the numbers exist, so a figure takes three columns in
  // every row and later columns cannot shift.
  o += ',';
  AddNumber(o, f.length);
  for (AngleUnit a : kAngles) {
    o += ',';
    AddNumber(o, f.angle / RadiansPer(a));
  }
}

// JSON has no notation for NaN or infinity, so these become null.
void AddJsonNumber(std::string& o, double v) {
  if (std::isfinite(v)) {
    AddNumber(o, v);
  } else {
    o += "null";
  }
}

void AddJsonString(std::string& o, std::string_view s) {
  o += '"';
  // The byte must be unsigned: as a signed char, bytes from 0x80 up would be negative and fall
  // into the control character branch. This way UTF-8 text passes through unchanged.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      o += "\\u00";
      o += kHex[c >> 4];
      o += kHex[c & 15];
    } else {
      o += static_cast<char>(c);
    }
  }
  o += '"';
}

// ", \"name\": ", or without the comma for an object's first member.
void AddKey(std::string& o, std::string_view name, bool first = false) {
  if (!first) o += ", ";
  o += '"';
  // The name is not escaped, so it must not contain quotes or backslashes. Text from a journal
  // belongs in AddJsonString.
  o.append(name);
  o += "\": ";
}

// A yes-or-no answer that was never determined becomes null, not false.
void AddJsonBool(std::string& o, bool known, bool v) {
  o += known ? (v ? "true" : "false") : "null";
}

void AddJsonFigure(std::string& o, const Figure& f) {
  // Only a figure missing in both forms becomes null as a whole. If just the length is unknown,
  // the object stays, with null for the length beside its angles.
  if (!std::isfinite(f.length) && !std::isfinite(f.angle)) {
    o += "null";
    return;
  }
  // append returns the buffer, so the brace is in place before the key is added.
  AddKey(o.append("{"), "length", true);
  AddJsonNumber(o, f.length);
  for (AngleUnit a : kAngles) {
    AddKey(o, UnitName(a));
    AddJsonNumber(o, f.angle / RadiansPer(a));
  }
  o += '}';
}

// The argument known says whether there was dispersion to base a chance on. AddJsonPooled can pass
// true, because it has already returned when nothing was estimated.
void AddJsonChance(std::string& o, const StatsReport& report, const HitChance& h, bool known) {
  if (!report.circle.given || !known) {
    o += "null";
    return;
  }
  AddKey(o.append("{"), "radius", true);
  AddJsonFigure(o, h.radius);
  AddKey(o, "aboutCentre");
  AddJsonNumber(o, h.aboutCentre);
  AddKey(o, "aboutAim");
  AddJsonNumber(o, h.aboutAim);
  o += '}';
}

// Writes four members with a comma before each, so the object must already have a first one.
// Unmeasured values are swapped for NaN, which comes out as null.
void AddJsonShape(std::string& o, const Elongation& e) {
  const double none = NAN;
  AddKey(o, "elongation");
  AddJsonNumber(o, e.measured ? e.ratio : none);
  AddKey(o, "elongationP");
  AddJsonNumber(o, e.measured ? e.p : none);
  AddKey(o, "elongationAxis");
  AddJsonNumber(o, e.measured ? e.axisDegrees : none);
  AddKey(o, "notRound");
  AddJsonBool(o, e.measured, e.notRound);
}

// Member pointers let one loop read the same figure from any group or pooled summary.
struct NamedFigure {
  const char* csv;
  const char* json;
  const Figure GroupSummary::*group;
  const Figure PooledSummary::*pooled;  // nullptr: not pooled
};

// The order here is the column order in CSV, and each entry yields three columns, 36 for the
// twelve. A new entry appears in header, rows and JSON without further changes, but inserting one
// in the middle moves the columns after it.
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

void AddJsonPooled(std::string& o, const StatsReport& report, const PooledSummary& p) {
  if (!p.estimated) {
    o += "null";
    return;
  }
  AddKey(o.append("{"), "groups", true);
  AddInteger(o, p.groups);
  AddKey(o, "shots");
  AddInteger(o, p.shots);
  AddKey(o, "degreesOfFreedom");
  AddInteger(o, p.degreesOfFreedom);
  AddKey(o, "distance");
  // The pooled groups may have been shot at different ranges; only a range common to them is
  // given.
  AddJsonNumber(o, p.commonDistance ? p.distance : NAN);
  for (const NamedFigure& f : kFigures) {
    if (!f.pooled) continue;
    AddKey(o, f.json);
    AddJsonFigure(o, p.*f.pooled);
  }
  AddKey(o, "zeroOff");
  AddJsonBool(o, true, p.zeroOff);
  AddKey(o, "expectedEs");
  o += '{';
  // The index ties a shot count to its spread, so both arrays must have the same order. The counts
  // themselves serve as keys.
  for (std::size_t i = 0; i < std::size(kExpectedSpreadShots); ++i) {
    AddKey(o, std::to_string(kExpectedSpreadShots[i]), i == 0);
    AddJsonFigure(o, p.expectedSpread[i]);
  }
  o += '}';
  AddJsonShape(o, p.elongation);
  AddKey(o, "hitProbability");
  AddJsonChance(o, report, p.hit, true);
  o += '}';
}

// Four fields in each case, empty ones when the shape was not measured.
void AddCsvShape(std::string& o, const Elongation& e) {
  const bool known = e.measured;
  o += ',';
  if (known) AddNumber(o, e.ratio);
  o += ',';
  if (known) AddNumber(o, e.p);
  o += ',';
  if (known) AddNumber(o, e.axisDegrees);
  o += ',';
  if (known) o += e.notRound ? '1' : '0';
}

// The result of fwrite is not looked at here: a failure stays on the stream's error flag, which
// Run tests at the end. Clearing the buffer lets the caller go on using it.
void Flush(std::FILE* out, std::string& o) {
  std::fwrite(o.data(), 1, o.size(), out);
  o.clear();
}

// One group's row, with its line end.
void AddCsvGroup(std::string& o, const StatsReport& report, const Journal& journal,
                 const GroupSummary& s, const std::string& units) {
  // The centre is held in metres and has to be divided, unlike the figures, whose lengths are
  // already in the report's unit.
  const double perLength = MetresPer(report.lengthUnit);
  const JournalGroup& g = journal.groups[s.group];
  AddCsvField(o, journal.files[static_cast<std::size_t>(g.file)]);
  o += ',';
  AddInteger(o, g.id);
  o += ',';
  // A negative index means the group has no session, so the test must come before the lookup.
  if (g.session >= 0) AddCsvField(o, journal.sessions[static_cast<std::size_t>(g.session)]);
  for (const std::string* text : {&g.status, &g.date, &g.comments}) {
    o += ',';
    AddCsvField(o, *text);
  }
  o += ',';
  AddInteger(o, g.firstRow);
  o += ',';
  AddInteger(o, s.shots);
  o += ',';
  if (s.analysed) AddNumber(o, s.distance);
  (o += ',') += units;
  o += ',';
  if (s.analysed) AddNumber(o, s.centre.x / perLength);
  o += ',';
  if (s.analysed) AddNumber(o, s.centre.y / perLength);
  for (const NamedFigure& f : kFigures) AddCsvFigure(o, s.*f.group);
  o += ',';
  // Whether the zero is off can only be told with dispersion; a group without it gets an empty
  // field instead of 0.
  if (s.dispersed) o += s.zeroOff ? '1' : '0';
  AddCsvShape(o, s.elongation);
  AddCsvFigure(o, s.hit.radius);
  o += ',';
  AddNumber(o, s.hit.aboutCentre);
  o += ',';
  AddNumber(o, s.hit.aboutAim);
  o += ',';
  AddCsvField(o, s.note);
  o += '\n';
}

// One group's object, after its opening brace.
void AddJsonGroup(std::string& o, const StatsReport& report, const Journal& journal,
                  const GroupSummary& s) {
  // The caller writes the opening brace, because the separator before it depends on the group's
  // position. The closing brace is added here.
  const double perLength = MetresPer(report.lengthUnit);
  const JournalGroup& g = journal.groups[s.group];
  AddKey(o, "file", true);
  AddJsonString(o, journal.files[static_cast<std::size_t>(g.file)]);
  AddKey(o, "group");
  AddInteger(o, g.id);
  AddKey(o, "firstRow");
  AddInteger(o, g.firstRow);
  AddKey(o, "session");
  if (g.session >= 0) {
    AddJsonString(o, journal.sessions[static_cast<std::size_t>(g.session)]);
  } else {
    o += "null";
  }
  AddKey(o, "status");
  AddJsonString(o, g.status);
  AddKey(o, "date");
  AddJsonString(o, g.date);
  AddKey(o, "comments");
  AddJsonString(o, g.comments);
  AddKey(o, "shots");
  AddInteger(o, s.shots);
  AddKey(o, "analysed");
  AddJsonBool(o, true, s.analysed);
  AddKey(o, "distance");
  AddJsonNumber(o, s.analysed ? s.distance : NAN);
  AddKey(o, "centre");
  if (s.analysed) {
    AddKey(o.append("{"), "x", true);
    AddJsonNumber(o, s.centre.x / perLength);
    AddKey(o, "y");
    AddJsonNumber(o, s.centre.y / perLength);
    o += '}';
  } else {
    o += "null";
  }
  if (report.comparing) {
    AddKey(o, "set");
    o += s.set == Membership::SetA ? "\"A\"" : s.set == Membership::SetB ? "\"B\"" : "null";
  }
  for (const NamedFigure& f : kFigures) {
    AddKey(o, f.json);
    AddJsonFigure(o, s.*f.group);
  }
  AddKey(o, "zeroOff");
  AddJsonBool(o, s.dispersed, s.zeroOff);
  AddJsonShape(o, s.elongation);
  AddKey(o, "hitProbability");
  AddJsonChance(o, report, s.hit, s.dispersed);
  AddKey(o, "note");
  if (s.note.empty()) {
    o += "null";
  } else {
    AddJsonString(o, s.note);
  }
  o += '}';
}

}  // namespace

void WriteStatsCsv(std::FILE* out, const StatsReport& report, const Journal& journal) {
  std::string o =
      "file,group,session,status,date,comments,first_row,shots,distance,distance_unit,"
      "length_unit,centre_x,centre_y";
  // The suffixes must follow the order in kAngles, with the plain length first, as AddCsvFigure
  // writes them.
  for (const NamedFigure& f : kFigures)
    for (const char* suffix : {"", "_moa", "_mil"}) o.append(",").append(f.csv) += suffix;
  o += ",zero_off,elongation,elongation_p,elongation_axis,not_round,hit_radius,hit_radius_moa,"
       "hit_radius_mil,hit_about_centre,hit_about_aim,note\n";
  // The header has to be on the stream before WriteInOrder puts the rows there.
  Flush(out, o);
  const std::string units =
      std::string(UnitName(report.distanceUnit)) + "," + UnitName(report.lengthUnit);
  // Each call fills its own string and only reads the report and the journal, so no call depends
  // on a buffer left by another.
  WriteInOrder(out, report.groups.size(), [&](std::FILE* file, std::size_t i) {
    std::string line;
    AddCsvGroup(line, report, journal, report.groups[i], units);
    Flush(file, line);
  });
  const PooledSummary& p = report.pooled;
  if (!p.estimated) return;
  // Starts with an empty file field, then "pooled" as the group; session, status, date, comments
  // and first_row stay empty, and the last comma leads to the shots.
  o += ",pooled,,,,,,";
  AddInteger(o, p.shots);
  o += ',';
  if (p.commonDistance) AddNumber(o, p.distance);
  (o += ',') += units;
  o += ",,";
  for (const NamedFigure& f : kFigures) {
    if (f.pooled) {
      AddCsvFigure(o, p.*f.pooled);
    } else {
      // Keeps the three columns of a figure that is not pooled, so that what follows still stands
      // under its heading.
      o += ",,,";
    }
  }
  o += p.zeroOff ? ",1" : ",0";
  AddCsvShape(o, p.elongation);
  AddCsvFigure(o, p.hit.radius);
  o += ',';
  AddNumber(o, p.hit.aboutCentre);
  o += ',';
  AddNumber(o, p.hit.aboutAim);
  o += ',';
  // The note column carries the number of groups and the degrees of freedom, which have no columns
  // of their own.
  AddCsvField(o, std::to_string(p.groups) + " groups, " + std::to_string(p.degreesOfFreedom) +
                     " degrees of freedom");
  o += '\n';
  Flush(out, o);
}

void WriteStatsJson(std::FILE* out, const StatsReport& report, const Journal& journal,
                    const SetNames& sets) {
  std::string o = "{\n  \"lengthUnit\": \"";
  o += UnitName(report.lengthUnit);
  o += "\",\n  \"distanceUnit\": \"";
  o += UnitName(report.distanceUnit);
  o += "\",\n  \"confidence\": ";
  AddJsonNumber(o, report.confidence);
  o += ",\n  \"groups\": [";
  Flush(out, o);
  const double perLength = MetresPer(report.lengthUnit);
  WriteInOrder(out, report.groups.size(), [&](std::FILE* file, std::size_t i) {
    // The comma goes before each object but the first. That needs only the index, and no comma is
    // left over after the last one.
    std::string line = i == 0 ? "\n    {" : ",\n    {";
    AddJsonGroup(line, report, journal, report.groups[i]);
    Flush(file, line);
  });
  // With no groups the list closes at once, as [].
  o += report.groups.empty() ? "]" : "\n  ]";
  if (!report.comparing) {
    o += ",\n  \"pooled\": ";
    AddJsonPooled(o, report, report.pooled);
    o += "\n}\n";
    Flush(out, o);
    return;
  }
  const Comparison& c = report.comparison;
  // A shift between centres has a length only when both sets were shot at one and the same range.
  // Otherwise range is NaN, which turns the lengths below into null while the angles stay.
  const bool lengths = report.sets[0].commonDistance && report.sets[1].commonDistance &&
                       report.sets[0].distance == report.sets[1].distance;
  const double range = lengths ? report.sets[0].distance * MetresPer(report.distanceUnit) : NAN;
  o += ",\n  \"comparison\": {\"a\": {\"chosen\": ";
  AddJsonString(o, sets.a);
  AddKey(o, "pooled");
  AddJsonPooled(o, report, report.sets[0]);
  o += "},\n    \"b\": {\"chosen\": ";
  AddJsonString(o, sets.b);
  AddKey(o, "pooled");
  AddJsonPooled(o, report, report.sets[1]);
  o += "},\n    ";
  // A ratio above zero is the sign that the sets were compared. Without it, the members are still
  // written, but as null, so a script finds the same keys.
  const bool compared = report.sigmaRatio > 0;
  const double none = NAN;
  AddKey(o, "sigmaRatio", true);
  AddJsonNumber(o, compared ? report.sigmaRatio : none);
  AddKey(o, "varianceRatio");
  AddJsonNumber(o, compared ? c.varianceRatio : none);
  AddKey(o, "sigmaP");
  AddJsonNumber(o, compared ? c.sigmaP : none);
  AddKey(o, "centreP");
  AddJsonNumber(o, compared ? c.centreP : none);
  AddKey(o, "centreShift");
  if (compared) {
    AddKey(o.append("{"), "x", true);
    // The shift is an angle in radians: 0.001 at a range of 100 m is 0.1 m, which is 100 when the
    // report is in millimetres.
    AddJsonFigure(o, {c.centreShift.x * range / perLength, c.centreShift.x});
    AddKey(o, "y");
    AddJsonFigure(o, {c.centreShift.y * range / perLength, c.centreShift.y});
    o += '}';
  } else {
    o += "null";
  }
  AddKey(o, "shotsNeeded");
  // A count of zero or less is not a number of shots anyone could fire, and is given as null.
  AddJsonNumber(o, compared && c.shotsNeeded > 0 ? static_cast<double>(c.shotsNeeded) : none);
  AddKey(o, "groupSize");
  AddJsonNumber(o, compared ? c.groupSize : none);
  o += "}\n}\n";
  Flush(out, o);
}

}  // namespace stats
