// The benchmark's figures: repeated samples printed as minimum, median and maximum beside the
// floor's, each goal judged on the medians and tallied for the run's closing line.
#pragma once

#include <string>
#include <vector>

struct Figure {
  std::vector<double> values;
  double Min() const;
  double Median() const;
  double Max() const;
};

// A goal: the median at most `ratio` times the floor's (0: none), below `below` (0: none; with
// `every`, each sample below it), or every sample exactly `exactly` (negative: none).
struct Goal {
  double ratio = 0;
  double below = 0;
  double exactly = -1;
  bool every = false;
};

// In a smoke run the figures are printed and not judged.
void JudgeFigures(bool judge);
// What the second column holds: "floor" unless another build is compared.
void NameSecondColumn(const char* name);
void Header(const char* unit);
// One figure beside the floor's (empty: none), with the ratio of the medians and the verdict.
void Row(const std::string& what, const Figure& program, const Figure& floor, int decimals,
         Goal goal = {});
// A goal judged elsewhere, as a row does: true when it held.
bool Judge(const std::string& what, bool held);
// The verdict word of a goal, for rows printed otherwise.
const char* Verdict(bool held);
// One line for the end of the run: every goal held, or those that did not.
void PrintVerdict();
