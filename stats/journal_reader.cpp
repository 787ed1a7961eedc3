#include "stats/journal_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/journal_columns.h"

namespace stats {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// One record split into fields. A field is a view of the text, or, when it had to be rebuilt
// (doubled quotes, text after a closing quote), a string of its own in scratch.
struct Field {
  std::string_view view;
  int scratch = -1;
};

struct Record {
  std::vector<Field> fields;
  std::vector<std::string> scratch;
  std::size_t scratchUsed = 0;
  std::int64_t lines = 0;     // line ends inside and at the end of the record
  bool unterminated = false;  // a quoted field ran to the end of the text
  bool nul = false;           // a NUL byte somewhere in it
  std::size_t bytes = 0;

  std::string_view operator[](std::size_t i) const {
    const Field& f = fields[i];
    return f.scratch < 0 ? f.view : std::string_view(scratch[static_cast<std::size_t>(f.scratch)]);
  }
};

enum class Scan { Whole, Incomplete, End };

// The first tab or line end at or after p, or the end of the text.
std::size_t FieldEnd(std::string_view t, std::size_t p) {
  const char* q = t.data() + p;
  const char* end = t.data() + t.size();
  while (q < end && *q != '\t' && *q != '\n') ++q;
  return static_cast<std::size_t>(q - t.data());
}

// Splits the record that starts at pos. Incomplete when the text ends inside it and more text
// may follow (atEnd false); pos is then left as it was. mayHoldNul tells whether the text may
// hold a NUL byte at all.
Scan ScanRecord(std::string_view t, std::size_t& pos, bool atEnd, bool mayHoldNul, Record& r) {
  r.fields.clear();
  r.scratchUsed = 0;
  r.lines = 0;
  r.unterminated = false;
  if (pos >= t.size()) return Scan::End;
  std::size_t p = pos;
  for (;;) {
    std::string_view quoted;
    bool isQuoted = false, doubled = false;
    if (p < t.size() && t[p] == '"') {
      isQuoted = true;
      std::size_t q = p + 1;
      for (;;) {
        const std::size_t close = t.find('"', q);
        if (close == std::string_view::npos) {
          if (!atEnd) return Scan::Incomplete;
          r.unterminated = true;
          quoted = t.substr(p + 1);
          p = t.size();
          break;
        }
        if (close + 1 >= t.size() && !atEnd) return Scan::Incomplete;  // "" or the end?
        if (close + 1 < t.size() && t[close + 1] == '"') {
          doubled = true;
          q = close + 2;
          continue;
        }
        quoted = t.substr(p + 1, close - p - 1);
        p = close + 1;
        break;
      }
      r.lines += std::count(quoted.begin(), quoted.end(), '\n');
    }
    const std::size_t stop = p >= t.size() ? t.size() : FieldEnd(t, p);
    if (stop >= t.size() && !atEnd) return Scan::Incomplete;
    const bool recordEnds = stop >= t.size() || t[stop] == '\n';
    std::string_view rest = t.substr(p, stop - p);
    if (recordEnds && !rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    Field field;
    if (isQuoted && (doubled || !rest.empty())) {
      if (r.scratchUsed == r.scratch.size()) r.scratch.emplace_back();
      std::string& s = r.scratch[r.scratchUsed];
      s.clear();
      for (std::size_t i = 0; i < quoted.size(); ++i) {
        s += quoted[i];
        if (quoted[i] == '"') ++i;  // the second of a doubled quote
      }
      s.append(rest);
      field.scratch = static_cast<int>(r.scratchUsed++);
    } else {
      field.view = isQuoted ? quoted : rest;
    }
    r.fields.push_back(field);
    p = stop;
    if (!recordEnds) {
      ++p;  // the tab
      continue;
    }
    if (p < t.size()) {
      ++p;
      ++r.lines;
    }
    r.bytes = p - pos;
    r.nul = mayHoldNul && std::memchr(t.data() + pos, 0, p - pos) != nullptr;
    pos = p;
    return Scan::Whole;
  }
}

struct Columns {
  int group = -1, distance = -1, aimX = -1, aimY = -1, pointX = -1, pointY = -1;
  int session = -1, status = -1, date = -1, comments = -1, unitLength = -1, unitDistance = -1;
  int calibre = -1;
};

struct ColumnName {
  std::string_view name;
  int Columns::*index;
  bool required;
};

constexpr std::string_view Named(common::JournalColumn column) {
  return common::JournalColumnName(column);
}

// The journal's columns the figures need, then those read when present. Calibre is the
// calibre of the shots in the row's length unit.
const ColumnName kColumnNames[] = {
    {Named(common::JournalColumn::Group), &Columns::group, true},
    {Named(common::JournalColumn::Distance), &Columns::distance, true},
    {Named(common::JournalColumn::AimX), &Columns::aimX, true},
    {Named(common::JournalColumn::AimY), &Columns::aimY, true},
    {Named(common::JournalColumn::PointX), &Columns::pointX, true},
    {Named(common::JournalColumn::PointY), &Columns::pointY, true},
    {Named(common::JournalColumn::Session), &Columns::session, false},
    {Named(common::JournalColumn::Status), &Columns::status, false},
    {Named(common::JournalColumn::Date), &Columns::date, false},
    {Named(common::JournalColumn::Comments), &Columns::comments, false},
    {Named(common::JournalColumn::UnitLength), &Columns::unitLength, false},
    {Named(common::JournalColumn::UnitDistance), &Columns::unitDistance, false},
    {Named(common::JournalColumn::Calibre), &Columns::calibre, false},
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
  std::size_t n = std::min<std::size_t>(text.size(), 40);
  while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  for (char c : text.substr(0, n)) s += c == '\0' ? '?' : c;
  if (text.size() > n) s += "...";
  return s + "\"";
}

struct GroupKey {
  int session;
  std::int64_t id;
  bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& k) const {
    return std::hash<std::int64_t>()(k.id) * 31 + std::hash<int>()(k.session);
  }
};

// A run of lines that are not rows, reported as one problem when it ends.
struct DamagedStretch {
  std::int64_t firstRow = 0;  // 0: none open
  std::int64_t lastRow = 0;
  std::int64_t lines = 0;
  std::size_t bytes = 0;
  bool nul = false;
  std::size_t firstFields = 0;
};

// A field's text and the number it was read as.
struct RepeatedNumber {
  bool known = false;
  std::string text;  // at most 15 bytes, kept without a heap block; a longer one is read each time
  double value = 0;
};

// What reading one file carries from one piece of it to the next.
struct FileParse {
  Journal* journal = nullptr;
  const ReadOptions* options = nullptr;
  int file = 0;
  bool headerSeen = false;
  bool rejected = false;  // no header or a required column missing: the rest is not read
  Columns columns;
  std::size_t headerFields = 0;
  int rowNameFields = -1;  // decided by the first data row
  std::int64_t line = 1;
  std::size_t firstGroup = 0;
  std::unordered_map<GroupKey, std::size_t, GroupKeyHash> groupIndex;
  std::unordered_map<std::string, int> sessionIndex;
  std::vector<Point> aimSums;
  // The last row's session and group: the rows of a group mostly come together.
  int lastSession = -1;
  GroupKey lastKey{-2, 0};
  std::size_t lastGroup = 0;
  RepeatedNumber lastNumbers[5];
  DamagedStretch stretch;
  Record record;
};

void AddProblem(FileParse& f, std::int64_t row, std::string column, std::string message,
                std::int64_t lastRow = 0) {
  f.journal->problems.push_back({f.file, row, lastRow, std::move(column), std::move(message)});
}

void CloseStretch(FileParse& f) {
  DamagedStretch& s = f.stretch;
  if (s.firstRow == 0) return;
  if (s.lines == 1 && !s.nul) {
    AddProblem(f, s.firstRow, "",
               "has " + std::to_string(s.firstFields) + " fields where the header has " +
                   std::to_string(f.headerFields) + (f.rowNameFields > 0 ? " and a row name" : ""));
  } else {
    std::string what = s.lines == 1 ? std::to_string(s.bytes) + " bytes"
                                    : std::to_string(s.lines) + " lines that are not rows";
    if (s.nul) what += ", with NUL bytes";
    AddProblem(f, s.firstRow, "", "a damaged stretch (" + what + "), skipped", s.lastRow);
  }
  s = DamagedStretch{};
}

void ReadHeader(FileParse& f) {
  const Record& r = f.record;
  f.headerSeen = true;
  if (r.fields.size() == 1 && Trim(r[0]).empty()) {
    AddProblem(f, 0, "", "is empty: no header row");
    f.rejected = true;
    return;
  }
  f.headerFields = r.fields.size();
  for (int i = static_cast<int>(r.fields.size()) - 1; i >= 0; --i) {
    const std::string_view name = Trim(r[static_cast<std::size_t>(i)]);
    for (const ColumnName& c : kColumnNames)
      if (EqualsIgnoringCase(name, c.name)) f.columns.*c.index = i;  // the first of duplicates
  }
  std::string missing;
  for (const ColumnName& c : kColumnNames)
    if (c.required && f.columns.*c.index < 0)
      missing += std::string(missing.empty() ? "" : ", ") + std::string(c.name);
  if (!missing.empty()) {
    AddProblem(f, 0, "", "is not a hit journal: the header has no column " + missing);
    f.rejected = true;
  }
}

// The index of the group a row belongs to, made when the row is its first.
std::size_t FindGroup(FileParse& f, std::string_view text, std::int64_t id, std::int64_t row,
                      bool& added) {
  int session = -1;
  if (f.columns.session >= 0) {
    if (f.lastSession >= 0 &&
        f.journal->sessions[static_cast<std::size_t>(f.lastSession)] == text) {
      session = f.lastSession;
    } else {
      auto [at, isNew] = f.sessionIndex.try_emplace(std::string(text), 0);
      if (isNew) {
        at->second = static_cast<int>(f.journal->sessions.size());
        f.journal->sessions.emplace_back(text);
      }
      session = f.lastSession = at->second;
    }
  }
  added = false;
  const GroupKey key{session, id};
  if (key == f.lastKey) return f.lastGroup;
  auto [found, isNew] = f.groupIndex.try_emplace(key, f.journal->groups.size());
  added = isNew;
  f.lastKey = key;
  f.lastGroup = found->second;
  if (isNew) {
    JournalGroup& g = f.journal->groups.emplace_back();
    f.aimSums.emplace_back();
    g.file = f.file;
    g.session = session;
    g.id = id;
    g.firstRow = row;
    g.lengthUnit = f.options->lengthUnit;
    g.distanceUnit = f.options->distanceUnit;
  }
  return found->second;
}

void ReadRow(FileParse& f, std::int64_t row) {
  const Record& r = f.record;
  if (r.fields.size() == 1 && Trim(r[0]).empty() && !r.nul) return;  // a blank line
  if (r.unterminated)
    AddProblem(f, row, "", "a quoted field is not closed before the end of the file");
  if (f.rowNameFields < 0 && !r.nul)
    f.rowNameFields = r.fields.size() == f.headerFields + 1 ? 1 : 0;
  const std::size_t offset = static_cast<std::size_t>(std::max(0, f.rowNameFields));
  auto field = [&](int column) -> std::string_view {
    const std::size_t at = static_cast<std::size_t>(column) + offset;
    return column >= 0 && at < r.fields.size() ? r[at] : std::string_view();
  };

  std::int64_t id = 0;
  if (r.nul || r.fields.size() != f.headerFields + offset) {
    // Not a row: part of a damaged stretch. One that names its group still spoils it.
    DamagedStretch& s = f.stretch;
    if (s.firstRow == 0) {
      s.firstRow = row;
      s.firstFields = r.fields.size();
    }
    s.lastRow = row + std::max<std::int64_t>(0, r.lines - 1);
    ++s.lines;
    s.bytes += r.bytes;
    s.nul = s.nul || r.nul;
    if (!r.nul && ParseWholeNumber(field(f.columns.group), id)) {
      bool added = false;
      f.journal->groups[FindGroup(f, field(f.columns.session), id, row, added)].usable = false;
    }
    return;
  }
  CloseStretch(f);

  if (!ParseWholeNumber(field(f.columns.group), id)) {
    AddProblem(f, row, "Group", Quoted(field(f.columns.group)) + " is not a whole number");
    return;
  }
  bool added = false;
  const std::size_t index = FindGroup(f, field(f.columns.session), id, row, added);
  JournalGroup& group = f.journal->groups[index];
  if (added) {
    group.status = field(f.columns.status);
    group.date = field(f.columns.date);
    group.comments = field(f.columns.comments);
  }

  bool ok = true;
  LengthUnit lengthUnit = f.options->lengthUnit;
  DistanceUnit distanceUnit = f.options->distanceUnit;
  const std::string_view lengthName = field(f.columns.unitLength);
  if (!Trim(lengthName).empty() && !ParseUnit(lengthName, lengthUnit)) {
    AddProblem(f, row, "Unit.Length", Quoted(lengthName) + " is not one of mm, cm, in");
    ok = false;
  }
  const std::string_view distanceName = field(f.columns.unitDistance);
  if (!Trim(distanceName).empty() && !ParseUnit(distanceName, distanceUnit)) {
    AddProblem(f, row, "Unit.Distance", Quoted(distanceName) + " is not one of m, yd");
    ok = false;
  }
  double values[5] = {};
  const struct {
    int column;
    const char* name;
  } numbers[5] = {{f.columns.distance, "Distance"},
                  {f.columns.aimX, "Aim.X"},
                  {f.columns.aimY, "Aim.Y"},
                  {f.columns.pointX, "Point.X"},
                  {f.columns.pointY, "Point.Y"}};
  for (int i = 0; i < 5; ++i) {
    const std::string_view text = field(numbers[i].column);
    // The range and the aim mostly repeat the row before: the same text is the same number.
    RepeatedNumber& last = f.lastNumbers[i];
    if (i < 3 && last.known && text == last.text) {
      values[i] = last.value;
      continue;
    }
    if (!ParseNumber(text, values[i])) {
      AddProblem(f, row, numbers[i].name, Quoted(text) + " is not a number");
      ok = false;
    } else if (i < 3 && text.size() <= 15) {
      last.known = true;
      last.text.assign(text);
      last.value = values[i];
    }
  }
  if (ok && values[0] <= 0) {
    AddProblem(f, row, "Distance",
               Quoted(field(f.columns.distance)) + " is not a range above zero");
    ok = false;
  }
  const double metres = MetresPer(lengthUnit);
  // The calibre is a help, never a need: one that cannot be read is said and left unknown.
  const std::string_view calibreText = Trim(field(f.columns.calibre));
  if (ok && group.calibre == 0 && !calibreText.empty() && calibreText != "NA") {
    double calibre = 0;
    if (ParseNumber(calibreText, calibre) && calibre > 0 && std::isfinite(calibre * metres))
      group.calibre = calibre * metres;
    else
      AddProblem(f, row, "Calibre", Quoted(calibreText) + " is not a calibre above zero");
  }
  const double distance = values[0] * MetresPer(distanceUnit);
  if (ok && added) {
    group.distance = distance;
    group.lengthUnit = lengthUnit;
    group.distanceUnit = distanceUnit;
  } else if (ok && group.distance > 0 &&
             std::fabs(distance - group.distance) > 1e-9 * group.distance) {
    AddProblem(f, row, "Distance",
               Quoted(field(f.columns.distance)) + " differs from the range of the group's row " +
                   std::to_string(group.firstRow));
    ok = false;
  }
  if (!ok) {
    group.usable = false;
    return;
  }
  if (group.distance <= 0) group.distance = distance;  // its first row had no usable range
  group.hits.push_back({values[3] * metres, values[4] * metres});
  Point& aim = f.aimSums[index - f.firstGroup];
  aim.x += values[1] * metres;
  aim.y += values[2] * metres;
}

// Reads the whole records at the start of text; the length read. At the end of the input
// (atEnd) every byte is read.
std::size_t ReadRecords(FileParse& f, std::string_view text, bool atEnd) {
  std::size_t pos = 0;
  // One look for a NUL in the whole piece spares one in each record.
  const bool mayHoldNul = std::memchr(text.data(), 0, text.size()) != nullptr;
  if (!f.headerSeen && f.line == 1 && text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
    pos = 3;
  while (!f.rejected) {
    const std::int64_t row = f.line;
    const Scan scan = ScanRecord(text, pos, atEnd, mayHoldNul, f.record);
    if (scan != Scan::Whole) {
      if (scan == Scan::End && !f.headerSeen && atEnd) {
        AddProblem(f, 0, "", "is empty: no header row");
        f.rejected = true;
      }
      break;
    }
    f.line += f.record.lines;
    if (!f.headerSeen) {
      ReadHeader(f);
    } else {
      ReadRow(f, row);
    }
  }
  return f.rejected ? text.size() : pos;
}

void FinishFile(FileParse& f) {
  CloseStretch(f);
  for (std::size_t i = f.firstGroup; i < f.journal->groups.size(); ++i) {
    JournalGroup& g = f.journal->groups[i];
    if (g.hits.empty()) continue;
    const double n = static_cast<double>(g.hits.size());
    g.aim = {f.aimSums[i - f.firstGroup].x / n, f.aimSums[i - f.firstGroup].y / n};
  }
}

void StartFile(FileParse& f, const std::string& name, const ReadOptions& options,
               Journal& journal) {
  f.journal = &journal;
  f.options = &options;
  f.file = static_cast<int>(journal.files.size());
  journal.files.push_back(name);
  f.firstGroup = journal.groups.size();
}

}  // namespace

namespace {

// Plain decimals as a journal writes them ("-12.25"): at most 15 digits, so the digits are an
// exact integer below 2^53, over an exact power of ten, and one correctly rounded division gives
// the same double as from_chars. Anything else is left to from_chars. A fifth of parsing was
// from_chars before.
bool ParsePlainDecimal(std::string_view text, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::int64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false, before = false, after = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + (c - '0');
      (point ? after : before) = true;
      decimals += point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!before || (point && !after)) return false;
  const double magnitude = static_cast<double>(digits) / kPowers[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

bool ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  if (ParsePlainDecimal(text, value)) return true;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

std::string DescribeProblem(const Journal& journal, const JournalProblem& p) {
  std::string s = journal.files[static_cast<std::size_t>(p.file)] + ": ";
  if (p.row > 0) {
    s += p.lastRow > p.row ? "rows " + std::to_string(p.row) + " to " + std::to_string(p.lastRow)
                           : "row " + std::to_string(p.row);
    s += p.column.empty() ? ": " : ", ";
  }
  if (!p.column.empty()) s += "column " + p.column + ": ";
  return s + p.message;
}

void ParseJournal(std::string_view text, const std::string& name, const ReadOptions& options,
                  Journal& journal) {
  FileParse f;
  StartFile(f, name, options, journal);
  ReadRecords(f, text, true);
  FinishFile(f);
}

void ReadJournal(const std::string& path, const ReadOptions& options, Journal& journal) {
  FileParse f;
  StartFile(f, path, options, journal);
  const bool standardInput = path == "-";
  std::FILE* file = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) {
    AddProblem(f, 0, "", std::string("cannot be opened: ") + std::strerror(errno));
    return;
  }
  // Pieces of 1 MB: large enough that a row rarely straddles two, small beside any journal.
  constexpr std::size_t kPiece = 1 << 20;
  std::string buffer;
  std::size_t held = 0;  // bytes of buffer not read yet
  bool failed = false;
  int error = 0;
  for (;;) {
    buffer.resize(held + kPiece);
    const std::size_t got = std::fread(buffer.data() + held, 1, kPiece, file);
    held += got;
    const bool atEnd = got < kPiece;
    if (atEnd && std::ferror(file)) {
      failed = true;
      error = errno;
      break;
    }
    const std::size_t used = ReadRecords(f, std::string_view(buffer.data(), held), atEnd);
    if (atEnd || f.rejected) break;
    // What is left is the start of a record: kept, and the buffer grows only while one record
    // is longer than a piece.
    buffer.erase(0, used);
    held -= used;
  }
  if (!standardInput) std::fclose(file);
  if (failed) AddProblem(f, 0, "", std::string("cannot be read: ") + std::strerror(error));
  FinishFile(f);
}

}  // namespace stats
