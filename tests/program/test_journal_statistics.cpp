// The program's own journal read by `grupmark stats`: groups marked in a whole run come back
// from the statistics with the shots, ranges, centres, offsets and spreads they were marked
// with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_runner.h"

namespace {

// Screen pixels from the centre, x to the right and y down, as the crosshairs move.
struct Pixel {
  int x = 0, y = 0;
};

struct Group {
  int range;  // metres
  Pixel aim;
  std::vector<Pixel> hits;
};

// At 0.5 mm a pixel: the worked example at 100 m; four hits about an aim point off the centre
// at 50 m; a single hit at 25 m, which has a centre and no spread.
const std::vector<Group> kGroups = {
    {100, {0, 0}, {{10, -10}, {16, -4}, {6, 4}}},
    {50, {-20, 30}, {{-25, 20}, {-10, 35}, {-18, 44}, {-30, 28}}},
    {25, {0, 0}, {{7, -3}}},
};
constexpr double kMillimetresPerPixel = 0.5;

// The crosshairs start at the centre for each target: the moves to the aim point (T), then to
// each hit (M).
std::string MarkGroup(const Group& group) {
  std::string keys;
  Pixel at;
  const auto moveTo = [&](Pixel to) {
    keys += Moves(to.x - at.x, to.y - at.y);
    at = to;
  };
  moveTo(group.aim);
  keys += "key 116 ";
  for (const Pixel& hit : group.hits) {
    moveTo(hit);
    keys += "key 77 ";
  }
  return keys;
}

// Lengths right and up from the screen centre, as the journal holds them.
double Right(int x) {
  return x * kMillimetresPerPixel;
}
double Up(int y) {
  return -y * kMillimetresPerPixel;
}

struct Expected {
  double centreX = 0, centreY = 0, meanRadius = 0, extremeSpread = 0;
};

Expected FiguresOf(const Group& group) {
  Expected e;
  const double n = static_cast<double>(group.hits.size());
  for (const Pixel& hit : group.hits) {
    e.centreX += Right(hit.x) / n;
    e.centreY += Up(hit.y) / n;
  }
  for (std::size_t i = 0; i < group.hits.size(); ++i) {
    const Pixel& a = group.hits[i];
    e.meanRadius += std::hypot(Right(a.x) - e.centreX, Up(a.y) - e.centreY) / n;
    for (std::size_t j = i + 1; j < group.hits.size(); ++j) {
      const Pixel& b = group.hits[j];
      e.extremeSpread = std::max(e.extremeSpread, std::hypot(Right(a.x - b.x), Up(a.y - b.y)));
    }
  }
  return e;
}

std::vector<std::string> SplitCsv(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// The statistics' CSV, each group's row by column name.
std::vector<std::map<std::string, std::string>> StatisticsOf(const std::string& journal,
                                                             std::string& output) {
  const std::string command =
      std::string("'") + GRUPMARK_BINARY + "' stats --csv '" + journal + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pclose(pipe) != 0) return {};
  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);
  const std::vector<std::string> names = SplitCsv(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(lines, line)) {
    const std::vector<std::string> fields = SplitCsv(line);
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i) row[names[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

double Number(const std::map<std::string, std::string>& row, const std::string& name) {
  const auto found = row.find(name);
  return found == row.end() || found->second.empty() ? NAN : std::stod(found->second);
}

}  // namespace

TEST(JournalStatistics, GroupsMarkedInARunComeBackFromTheStatistics) {
  std::string script = "key 32 ";
  for (std::size_t i = 0; i < kGroups.size(); ++i) {
    script += "type \"" + std::to_string(kGroups[i].range) + "\" enter enter ";
    if (i == 0) script += "key 32 ";  // the command summary
    script += MarkGroup(kGroups[i]);
    script += i + 1 < kGroups.size() ? "key 110 key 32 " : "esc";
  }
  const ProgramRun run = RunScripted(WithScript(script), Calibrated(0, 160, 120));
  ASSERT_EQ(run.exitCode, 0) << run.errors;

  std::string output;
  const auto rows = StatisticsOf(run.dir + "/grupmark.tsv", output);
  // A row a group, then the pooled row of the groups with a spread.
  ASSERT_EQ(rows.size(), kGroups.size() + 1) << output;
  EXPECT_EQ(rows.back().at("group"), "pooled");
  EXPECT_EQ(rows.back().at("shots"), "7");
  for (std::size_t i = 0; i < kGroups.size(); ++i) {
    const Group& group = kGroups[i];
    const auto& row = rows[i];
    const Expected e = FiguresOf(group);
    SCOPED_TRACE("group " + std::to_string(i + 1));
    EXPECT_EQ(row.at("group"), std::to_string(i + 1));
    EXPECT_EQ(row.at("status"), "finished");
    EXPECT_EQ(row.at("shots"), std::to_string(group.hits.size()));
    EXPECT_EQ(Number(row, "distance"), group.range);
    EXPECT_EQ(row.at("distance_unit"), "m");
    EXPECT_EQ(row.at("length_unit"), "mm");
    EXPECT_NEAR(Number(row, "centre_x"), e.centreX, 1e-9);
    EXPECT_NEAR(Number(row, "centre_y"), e.centreY, 1e-9);
    EXPECT_NEAR(Number(row, "offset_x"), e.centreX - Right(group.aim.x), 1e-9);
    EXPECT_NEAR(Number(row, "offset_y"), e.centreY - Up(group.aim.y), 1e-9);
    if (group.hits.size() > 1) {
      EXPECT_NEAR(Number(row, "mean_radius"), e.meanRadius, 1e-9);
      EXPECT_NEAR(Number(row, "extreme_spread"), e.extremeSpread, 1e-9);
    } else {
      EXPECT_TRUE(std::isnan(Number(row, "extreme_spread"))) << row.at("extreme_spread");
    }
  }
}
