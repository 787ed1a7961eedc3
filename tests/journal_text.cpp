/*
 * Builds rows of a hit journal from named columns and splits a journal back into fields. Both
 * directions treat the tab and the line end as plain separators and know nothing of quotes.
 */
#include "tests/journal_text.h"

#include <vector>

#include "common/number_text.h"

std::string JournalRow(
    std::initializer_list<std::pair<common::JournalColumn, std::string>> fields) {
  // One empty field for each column, so the row has its full width whichever fields are given; a
  // column given twice keeps the last text.
  std::vector<std::string> row(common::kJournalColumnCount);
  for (const auto& [column, text] : fields)
    row[static_cast<std::size_t>(common::JournalColumnIndex(column))] = text;
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) line += (i ? "\t" : "") + row[i];
  return line + "\n";
}

std::string JournalHit(const std::string& session, int group, double range, double aimX,
                       double aimY, double x, double y, const std::string& comments,
                       const std::string& status) {
  using common::JournalColumn;
  return JournalRow({{JournalColumn::Session, "\"" + session + "\""},
                     {JournalColumn::Group, std::to_string(group)},
                     {JournalColumn::Distance, common::ShortestText(range)},
                     {JournalColumn::AimX, common::ShortestText(aimX)},
                     {JournalColumn::AimY, common::ShortestText(aimY)},
                     {JournalColumn::PointX, common::ShortestText(x)},
                     {JournalColumn::PointY, common::ShortestText(y)},
                     {JournalColumn::Hit, "1"},
                     {JournalColumn::Status, status},
                     {JournalColumn::Comments, "\"" + comments + "\""},
                     {JournalColumn::UnitLength, "mm"},
                     {JournalColumn::UnitDistance, "m"}});
}

std::vector<std::vector<std::string>> JournalFields(const std::string& journal) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < journal.size()) {
    const std::size_t end = journal.find('\n', start);
    // Without a final line end, end is npos and substr takes all that is left; the break below
    // then ends the loop.
    const std::string line = journal.substr(start, end - start);
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
      fields.push_back(line.substr(at, tab - at));
    // What follows the last tab is a field even when empty: "a<TAB>" gives "a" and "".
    fields.push_back(line.substr(at));
    rows.push_back(fields);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return rows;
}
