#include "tests/journal_text.h"

#include <vector>

#include "common/number_text.h"

std::string JournalRow(
    std::initializer_list<std::pair<common::JournalColumn, std::string>> fields) {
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
