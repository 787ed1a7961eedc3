// Runs of the program for the fault campaign: grupmark_headless started afresh in a directory,
// with the fault library preloaded, its output kept outside that directory.
#pragma once

#include <string>
#include <vector>

struct CampaignTools {
  std::string program;  // grupmark_headless
  std::string library;  // the fault library
};

// What to strike: the call of that number (1 for the first) with kind, one of kill-before,
// kill-after, enospc, eio, full; at 0 nothing is struck. killAfterMicroseconds > 0 kills the
// run from outside at that moment instead.
struct Strike {
  long call = 0;
  std::string kind;
  long killAfterMicroseconds = 0;
};

struct RunOutcome {
  int exitCode = -1;  // -1: ended by a signal
  int signal = 0;
  bool hung = false;  // still running after its time: killed
  double seconds = 0;
  std::string output, errors;
  std::vector<std::string> trace;  // "N<TAB>call<TAB>name", one a counted call
};

// Runs script in dir. The trace is kept when wanted.
RunOutcome RunInDirectory(const CampaignTools& tools, const std::string& dir,
                          const std::string& script, const Strike& strike, bool wantTrace = false);

// Files.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
// The names in dir (no . or ..), sorted.
std::vector<std::string> ListDirectory(const std::string& dir);
// A fresh directory under base.
std::string MakeDirectory(const std::string& base, const std::string& name);
void CopyDirectory(const std::string& from, const std::string& to);
void RemoveTree(const std::string& path);
