#include "stats/journal_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Walks the text record by record. A quoted field may hold tabs and line ends.
struct RecordCursor {
  std::string_view text;
  std::size_t pos = 0;
  int line = 1;
};

// Reads the next record into fields and the line it starts on into row; false at the end of
// the text. unterminated is set when a quoted field runs to the end of the text.
bool NextRecord(RecordCursor& c, std::vector<std::string>& fields, int& row, bool& unterminated) {
  fields.clear();
  unterminated = false;
  row = c.line;
  const std::string_view t = c.text;
  if (c.pos >= t.size()) return false;
  for (;;) {
    std::string field;
    std::size_t quotedLength = 0;
    if (c.pos < t.size() && t[c.pos] == '"') {
      ++c.pos;
      for (;;) {
        if (c.pos >= t.size()) {
          unterminated = true;
          break;
        }
        const char ch = t[c.pos];
        if (ch == '"') {
          if (c.pos + 1 < t.size() && t[c.pos + 1] == '"') {
            field += '"';
            c.pos += 2;
            continue;
          }
          ++c.pos;
          break;
        }
        if (ch == '\n') ++c.line;
        field += ch;
        ++c.pos;
      }
      quotedLength = field.size();
    }
    const std::size_t end = t.find_first_of("\t\n", c.pos);
    const std::size_t stop = end == std::string_view::npos ? t.size() : end;
    field.append(t.substr(c.pos, stop - c.pos));
    c.pos = stop;
    const bool recordEnds = c.pos >= t.size() || t[c.pos] == '\n';
    if (recordEnds && field.size() > quotedLength && field.back() == '\r') field.pop_back();
    fields.push_back(std::move(field));
    if (!recordEnds) {
      ++c.pos;  // the tab
      continue;
    }
    if (c.pos < t.size()) {
      ++c.pos;
      ++c.line;
    }
    return true;
  }
}

struct Columns {
  int group = -1, distance = -1, aimX = -1, aimY = -1, pointX = -1, pointY = -1;
  int session = -1, status = -1, date = -1, comments = -1, unitLength = -1, unitDistance = -1;
};

struct ColumnName {
  const char* name;
  int Columns::*index;
  bool required;
};

const ColumnName kColumnNames[] = {
    {"Group", &Columns::group, true},
    {"Distance", &Columns::distance, true},
    {"Aim.X", &Columns::aimX, true},
    {"Aim.Y", &Columns::aimY, true},
    {"Point.X", &Columns::pointX, true},
    {"Point.Y", &Columns::pointY, true},
    {"Session", &Columns::session, false},
    {"Status", &Columns::status, false},
    {"Date", &Columns::date, false},
    {"Comments", &Columns::comments, false},
    {"Unit.Length", &Columns::unitLength, false},
    {"Unit.Distance", &Columns::unitDistance, false},
};

bool ParseWholeNumber(std::string_view text, std::int64_t& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

std::string Quoted(std::string_view text) {
  std::string s = "\"";
  s.append(text.substr(0, 40));
  if (text.size() > 40) s += "...";
  return s + "\"";
}

}  // namespace

double MetresPer(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::kMm:
      return 0.001;
    case LengthUnit::kCm:
      return 0.01;
    case LengthUnit::kIn:
      return 0.0254;
  }
  return 0.001;
}

double MetresPer(DistanceUnit unit) {
  return unit == DistanceUnit::kYd ? 0.9144 : 1.0;
}

const char* UnitName(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::kMm:
      return "mm";
    case LengthUnit::kCm:
      return "cm";
    case LengthUnit::kIn:
      return "in";
  }
  return "mm";
}

const char* UnitName(DistanceUnit unit) {
  return unit == DistanceUnit::kYd ? "yd" : "m";
}

bool ParseUnit(std::string_view text, LengthUnit& unit) {
  text = Trim(text);
  for (LengthUnit u : {LengthUnit::kMm, LengthUnit::kCm, LengthUnit::kIn}) {
    if (EqualsIgnoringCase(text, UnitName(u))) {
      unit = u;
      return true;
    }
  }
  return false;
}

bool ParseUnit(std::string_view text, DistanceUnit& unit) {
  text = Trim(text);
  for (DistanceUnit u : {DistanceUnit::kM, DistanceUnit::kYd}) {
    if (EqualsIgnoringCase(text, UnitName(u))) {
      unit = u;
      return true;
    }
  }
  return false;
}

bool ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string DescribeProblem(const JournalProblem& p) {
  std::string s = p.file + ": ";
  if (p.row > 0) s += "row " + std::to_string(p.row) + (p.column.empty() ? ": " : ", ");
  if (!p.column.empty()) s += "column " + p.column + ": ";
  return s + p.message;
}

void ParseJournal(std::string_view text, const std::string& name, const ReadOptions& options,
                  Journal& journal) {
  auto problem = [&](int row, std::string column, std::string message) {
    journal.problems.push_back({name, row, std::move(column), std::move(message)});
  };
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  RecordCursor cursor{text};
  std::vector<std::string> fields;
  int row = 0;
  bool unterminated = false;
  if (!NextRecord(cursor, fields, row, unterminated) || (fields.size() == 1 && fields[0].empty())) {
    problem(0, "", "is empty: no header row");
    return;
  }

  Columns columns;
  std::vector<std::string> header = fields;
  for (int i = static_cast<int>(header.size()) - 1; i >= 0; --i) {
    const std::string_view field = Trim(header[static_cast<std::size_t>(i)]);
    for (const ColumnName& c : kColumnNames)
      if (EqualsIgnoringCase(field, c.name)) columns.*c.index = i;  // the first of duplicates
  }
  std::string missing;
  for (const ColumnName& c : kColumnNames) {
    if (c.required && columns.*c.index < 0)
      missing += std::string(missing.empty() ? "" : ", ") + c.name;
  }
  if (!missing.empty()) {
    problem(0, "", "is not a hit journal: the header has no column " + missing);
    return;
  }

  const std::size_t firstGroup = journal.groups.size();
  std::unordered_map<std::int64_t, std::size_t> groupIndex;
  std::vector<Point> aimSums;
  int rowNameFields = -1;  // decided by the first data row
  while (NextRecord(cursor, fields, row, unterminated)) {
    if (fields.size() == 1 && fields[0].empty()) continue;  // a blank line
    if (unterminated) problem(row, "", "a quoted field is not closed before the end of the file");
    if (rowNameFields < 0) rowNameFields = fields.size() == header.size() + 1 ? 1 : 0;
    const std::size_t offset = static_cast<std::size_t>(rowNameFields);
    auto field = [&](int column) -> const std::string& {
      static const std::string kNone;
      const std::size_t at = static_cast<std::size_t>(column) + offset;
      return column >= 0 && at < fields.size() ? fields[at] : kNone;
    };
    const bool rightLength = fields.size() == header.size() + offset;
    if (!rightLength) {
      problem(row, "",
              "has " + std::to_string(fields.size()) + " fields where the header has " +
                  std::to_string(header.size()) + (offset ? " and a row name" : ""));
    }

    std::int64_t id = 0;
    if (!ParseWholeNumber(field(columns.group), id)) {
      if (rightLength)
        problem(row, "Group", Quoted(field(columns.group)) + " is not a whole number");
      continue;
    }
    auto [found, added] = groupIndex.try_emplace(id, journal.groups.size());
    JournalGroup* group = nullptr;
    if (added) {
      journal.groups.emplace_back();
      aimSums.emplace_back();
      group = &journal.groups.back();
      group->file = name;
      group->id = id;
      group->firstRow = row;
      group->session = field(columns.session);
      group->status = field(columns.status);
      group->date = field(columns.date);
      group->comments = field(columns.comments);
      group->lengthUnit = options.lengthUnit;
      group->distanceUnit = options.distanceUnit;
    } else {
      group = &journal.groups[found->second];
    }
    if (!rightLength) {
      group->usable = false;
      continue;
    }

    bool ok = true;
    LengthUnit lengthUnit = options.lengthUnit;
    DistanceUnit distanceUnit = options.distanceUnit;
    const std::string& lengthName = field(columns.unitLength);
    if (!Trim(lengthName).empty() && !ParseUnit(lengthName, lengthUnit)) {
      problem(row, "Unit.Length", Quoted(lengthName) + " is not one of mm, cm, in");
      ok = false;
    }
    const std::string& distanceName = field(columns.unitDistance);
    if (!Trim(distanceName).empty() && !ParseUnit(distanceName, distanceUnit)) {
      problem(row, "Unit.Distance", Quoted(distanceName) + " is not one of m, yd");
      ok = false;
    }
    double values[5] = {};
    const struct {
      int column;
      const char* name;
    } numbers[5] = {{columns.distance, "Distance"},
                    {columns.aimX, "Aim.X"},
                    {columns.aimY, "Aim.Y"},
                    {columns.pointX, "Point.X"},
                    {columns.pointY, "Point.Y"}};
    for (int i = 0; i < 5; ++i) {
      if (!ParseNumber(field(numbers[i].column), values[i])) {
        problem(row, numbers[i].name, Quoted(field(numbers[i].column)) + " is not a number");
        ok = false;
      }
    }
    if (ok && values[0] <= 0) {
      problem(row, "Distance", Quoted(field(columns.distance)) + " is not a range above zero");
      ok = false;
    }
    const double distance = values[0] * MetresPer(distanceUnit);
    if (ok && added) {
      group->distance = distance;
      group->lengthUnit = lengthUnit;
      group->distanceUnit = distanceUnit;
    } else if (ok && group->distance > 0 &&
               std::fabs(distance - group->distance) > 1e-9 * group->distance) {
      problem(row, "Distance",
              Quoted(field(columns.distance)) + " differs from the range of the group's row " +
                  std::to_string(group->firstRow));
      ok = false;
    }
    if (!ok) {
      group->usable = false;
      continue;
    }
    if (group->distance <= 0) group->distance = distance;  // its first row had no usable range
    const double metres = MetresPer(lengthUnit);
    group->hits.push_back({values[3] * metres, values[4] * metres});
    Point& aim = aimSums[found->second - firstGroup];
    aim.x += values[1] * metres;
    aim.y += values[2] * metres;
  }
  for (std::size_t i = firstGroup; i < journal.groups.size(); ++i) {
    JournalGroup& g = journal.groups[i];
    if (g.hits.empty()) continue;
    const double n = static_cast<double>(g.hits.size());
    g.aim = {aimSums[i - firstGroup].x / n, aimSums[i - firstGroup].y / n};
  }
}

void ReadJournal(const std::string& path, const ReadOptions& options, Journal& journal) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    journal.problems.push_back(
        {path, 0, "", std::string("cannot be opened: ") + std::strerror(errno)});
    return;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    journal.problems.push_back(
        {path, 0, "", std::string("cannot be read: ") + std::strerror(error)});
    return;
  }
  ParseJournal(text, path, options, journal);
}
