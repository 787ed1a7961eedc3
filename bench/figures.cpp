/*
 * Turns sets of samples into aligned table rows and keeps the tally behind the closing line.
 * Header sets the unit that Row adds to a judged row's name, so it comes before its rows; Row
 * decides a goal, hands the result to Judge and prints the word from Verdict. The switch, tally
 * and column name are plain globals without a lock, so calls belong on one thread. JudgeFigures
 * and NameSecondColumn affect only what comes after them, and PrintVerdict reads the tally last.
 */
#include "bench/figures.h"

#include <algorithm>
#include <cstdio>

namespace {

bool gJudged = true;
int gGoals = 0;
std::vector<std::string> gNotHeld;
std::string gUnit;  // of the rows under the last header, to tell alike rows apart
std::string gSecond = "floor";

// Samples 3, 1, 2 with one decimal give "1.0 2.0 3.0"; an empty figure gives "-", so it is not
// taken for a measured 0.
std::string Spread(const Figure& f, int decimals) {
  if (f.values.empty()) return "-";
  char text[96];
  std::snprintf(text, sizeof text, "%.*f %.*f %.*f", decimals, f.Min(), decimals, f.Median(),
                decimals, f.Max());
  return text;
}

}  // namespace

double Figure::Min() const {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Figure::Max() const {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Sorts a copy, so the samples keep their order; an even count takes the mean of the middle two:
// 1, 2, 4, 10 gives 3.
double Figure::Median() const {
  if (values.empty()) return 0;
  std::vector<double> v = values;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void JudgeFigures(bool judge) {
  gJudged = judge;
}

void NameSecondColumn(const char* name) {
  gSecond = name;
}

void Header(const char* unit) {
  gUnit = unit;
  std::printf("  %-40s %-26s %-26s %6s  %s\n", unit, "Grupmark min med max",
              (gSecond + " min med max").c_str(), "ratio", "goal");
}

const char* Verdict(bool held) {
  return !gJudged ? "-" : held ? "held" : "not held";
}

// Without judging, the result still goes back to the caller but nothing is tallied.
bool Judge(const std::string& what, bool held) {
  if (!gJudged) return held;
  ++gGoals;
  if (!held) gNotHeld.push_back(what);
  return held;
}

void Row(const std::string& what, const Figure& program, const Figure& floor, int decimals,
         Goal goal) {
  const double ratio = floor.Median() > 0 ? program.Median() / floor.Median() : 0;
  char ratioText[32] = "-";
  if (!floor.values.empty() && floor.Median() > 0)
    std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
  const bool judged = goal.ratio > 0 || goal.below > 0 || goal.exactly >= 0;
  // Min, Median and Max of an empty figure are 0, which would pass a `below` goal, so a program
  // without samples fails first.
  bool held = !program.values.empty();
  // An empty floor leaves the ratio at 0, under any limit, so it is ruled out here. The limit
  // itself passes: 6 over 4 holds a goal of 1.5.
  if (goal.ratio > 0) held = held && !floor.values.empty() && ratio <= goal.ratio;
  if (goal.below > 0) held = held && (goal.every ? program.Max() : program.Median()) < goal.below;
  // The least and the greatest both equal to the goal mean that every sample is; the comparison is
  // exact, so it suits counts rather than times.
  if (goal.exactly >= 0)
    held = held && program.Min() == goal.exactly && program.Max() == goal.exactly;
  if (judged) Judge(what + " " + gUnit, held);
  std::printf("  %-40s %-26s %-26s %6s  %s\n", what.c_str(), Spread(program, decimals).c_str(),
              Spread(floor, decimals).c_str(), ratioText, judged ? Verdict(held) : "");
}

void PrintVerdict() {
  if (!gJudged) {
    std::printf("Benchmark: every part ran (a smoke run: figures not judged)\n");
  } else if (gGoals == 0) {
    std::printf("Benchmark: no figure was judged\n");
  } else if (gNotHeld.empty()) {
    std::printf("Benchmark: all %d goals held\n", gGoals);
  } else {
    std::printf("Benchmark: %d of %d goals held; not held:",
                gGoals - static_cast<int>(gNotHeld.size()), gGoals);
    for (std::size_t i = 0; i < gNotHeld.size(); ++i)
      std::printf("%s %s", i == 0 ? "" : ";", gNotHeld[i].c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}
