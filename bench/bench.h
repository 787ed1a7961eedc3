// The benchmark's parts; each prints its figures with what they are compared against.
#pragma once

struct BenchOptions {
  bool smoke = false;             // every part short: a check that the benchmark runs, not figures
  const char* program = nullptr;  // build/grupmark
  const char* floor = nullptr;    // build/minimal_window, the floor of the window figures
  bool pictureOnly = false;       // only the window over a picture
  bool responseOnly = false;      // only the window's response, V and N
};

void BenchCommandCosts(const BenchOptions& options);
// The recovery file at a mark and appends to a long journal.
void BenchJournalCosts(const BenchOptions& options);
// Runs the program in windows on virtual X displays; false when none could be started.
bool BenchWindow(const BenchOptions& options);
