// The benchmark's parts; each prints its figures with what they are compared against.
#pragma once

struct BenchOptions {
  bool smoke = false;             // every part short: a check that the benchmark runs, not figures
  const char* self = nullptr;     // this executable, to run the program in a child
  const char* program = nullptr;  // build/grupmark
  const char* floor = nullptr;    // build/minimal_window, the floor of the window figures
  bool pictureOnly = false;       // only the window over a picture
  bool responseOnly = false;      // only the window's response, V and N
};

// Set for a smoke run: its single short samples judge no goal.
inline bool SmokeRun = false;
// A goal's verdict: "held" or "MISSED", or "unjudged" in a smoke run.
inline const char* GoalVerdict(bool held) {
  return SmokeRun ? "unjudged" : held ? "held" : "MISSED";
}

void BenchCommandCosts(const BenchOptions& options);
// The recovery file at a mark and appends to a long journal.
void BenchJournalCosts(const BenchOptions& options);
// Runs the program in windows on a virtual X display; false when none could be started.
bool BenchWindow(const BenchOptions& options);
// The child of BenchWindow: the program with the window device's latency probe on.
[[noreturn]] void RunProbedProgram(const char* probePath, const char* picture);
