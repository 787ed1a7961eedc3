#include "journal/journal_end.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>

#include "common/journal_columns.h"

namespace {

constexpr off_t kChunk = 65536;
// Far longer than any row: a longer line is no row, and only its end is kept while reading.
constexpr std::size_t kLongestRow = 16384;

bool ReadChunk(int fd, off_t from, std::string& chunk) {
  std::size_t done = 0;
  while (done < chunk.size()) {
    const ssize_t n =
        pread(fd, chunk.data() + done, chunk.size() - done, from + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Calls visit(line, offset, whole) for each line from the last to the first, where whole tells
// that the line ends with a line end (only the last line may not); a line too long for a row
// is handed over as a NUL. Stops when visit returns false or the file cannot be read.
template <typename Visit>
void VisitLinesBackward(int fd, off_t size, Visit visit) {
  if (size <= 0) return;
  std::string last(1, '\0');
  if (!ReadChunk(fd, size - 1, last)) return;
  bool whole = last[0] == '\n';
  off_t end = whole ? size - 1 : size;  // [0, end) is still to be read; its line end taken
  std::string pending;                  // the end of the line that starts before end
  bool overlong = false;
  const auto hand = [&](std::string_view start, off_t offset) {
    const bool tooLong = overlong || start.size() + pending.size() > kLongestRow;
    const std::string line = tooLong ? std::string(1, '\0') : std::string(start) + pending;
    const bool more = visit(std::string_view(line), offset, whole);
    pending.clear();
    overlong = false;
    whole = true;
    return more;
  };
  while (end > 0) {
    const off_t from = std::max<off_t>(0, end - kChunk);
    std::string chunk(static_cast<std::size_t>(end - from), '\0');
    if (!ReadChunk(fd, from, chunk)) return;
    std::size_t stop = chunk.size();  // chunk[0, stop) is still to be handed over
    for (;;) {
      const std::size_t lineEnd = stop == 0 ? std::string::npos : chunk.rfind('\n', stop - 1);
      if (lineEnd == std::string::npos) break;
      if (!hand(std::string_view(chunk).substr(lineEnd + 1, stop - lineEnd - 1),
                from + static_cast<off_t>(lineEnd + 1)))
        return;
      stop = lineEnd;
    }
    // The start of the line is in an earlier chunk.
    if (overlong || stop + pending.size() > kLongestRow) {
      overlong = true;
      pending.clear();
    } else {
      pending.insert(0, chunk, 0, stop);
    }
    end = from;
  }
  hand({}, 0);  // the first line
}

std::string_view Field(std::string_view line, int index) {
  std::size_t begin = 0;
  for (int i = 0; i < index; ++i) {
    begin = line.find('\t', begin);
    if (begin == std::string_view::npos) return {};
    ++begin;
  }
  const std::size_t end = line.find('\t', begin);
  return line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
}

bool WholeNumber(std::string_view text, long& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The largest number would have no next one; it is not a group of this program's.
  return result.ec == std::errc{} && result.ptr == text.data() + text.size() && value > 0 &&
         value < LONG_MAX;
}

}  // namespace

bool ReadJournalRowKey(std::string_view line, JournalRowKey& key) {
  using common::JournalColumn;
  // A journal begun before the Calibre column has rows of one column fewer.
  if (static_cast<long>(std::count(line.begin(), line.end(), '\t')) + 1 <
          common::JournalColumnIndex(JournalColumn::Calibre) ||
      line.find('\0') != std::string_view::npos)
    return false;
  const std::string_view session = Field(line, common::JournalColumnIndex(JournalColumn::Session));
  if (session.size() < 2 || session.front() != '"' || session.back() != '"') return false;
  key.session = std::string(session.substr(1, session.size() - 2));
  return WholeNumber(Field(line, common::JournalColumnIndex(JournalColumn::Group)), key.group) &&
         WholeNumber(Field(line, common::JournalColumnIndex(JournalColumn::Hit)), key.hit);
}

JournalEnd ReadJournalEnd(int fd, off_t size) {
  JournalEnd end;
  bool last = true;
  VisitLinesBackward(fd, size, [&](std::string_view line, off_t, bool whole) {
    if (last) end.endsWithLine = whole;
    last = false;
    JournalRowKey key;
    if (!whole || !ReadJournalRowKey(line, key)) return true;
    end.lastGroup = key.group;
    return false;
  });
  return end;
}

JournalGroupRows FindJournalGroup(int fd, off_t size, std::string_view session, long number) {
  JournalGroupRows rows;
  bool others = false;  // a line of something else seen after the group's rows
  // How a row of the group begins: its Session, quoted, and its Group.
  std::string key(1, '"');
  key.append(session);
  key.append("\"\t");
  key.append(std::to_string(number));
  key.push_back('\t');
  VisitLinesBackward(fd, size, [&](std::string_view line, off_t offset, bool whole) {
    JournalRowKey row;
    if (whole && ReadJournalRowKey(line, row)) {
      if (row.session == session && row.group == number) {
        if (rows.start < 0) rows.last = !others;
        ++rows.hits;
        rows.start = offset;
        return true;
      }
      if (rows.start >= 0 || row.session < session) return false;
      others = true;
      return true;
    }
    // A row of the group cut short by an end that came in the middle of its append.
    if (!whole && line.substr(0, key.size()) == key) {
      rows.start = offset;
      rows.last = true;
      return true;
    }
    if (rows.start >= 0) return false;
    others = others || !line.empty();
    return true;
  });
  return rows;
}
