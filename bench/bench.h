// The benchmark's parts; each prints its figures with what they are compared against.
#pragma once

struct BenchOptions {
  bool smoke = false;             // every part short: a check that the benchmark runs, not figures
  const char* self = nullptr;     // this executable, to run the program with the latency probe
  const char* program = nullptr;  // build/grupmark
  const char* floor = nullptr;    // build/minimal_window, the floor of the window figures
  const char* viewer = nullptr;   // build/minimal_viewer, the floor of a picture's first frame
  bool pictureOnly = false;       // only the window over a picture
  bool windowOnly = false;        // only the window without a picture, beside the floor
  bool responseOnly = false;      // only V and N, with where their time goes
  const char* compare = nullptr;  // another build's directory: the two builds in turns
};

void BenchCommandCosts(const BenchOptions& options);
// The recovery file at a mark and appends to a long journal.
void BenchJournalCosts(const BenchOptions& options);
// Runs the program in windows on virtual X displays; false when none could be started.
bool BenchWindow(const BenchOptions& options);
// The program with the window device's latency probe on, in a child of the benchmark.
[[noreturn]] void RunProbedProgram(const char* probePath);
