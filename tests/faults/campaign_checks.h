// What the fault campaign checks after every restart: the directory read as a user, R or a
// spreadsheet reads it, against what the same scenario leaves when nothing strikes.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/faults/campaign_runs.h"

// One group of the journal: its rows, under one Session and Group.
struct JournalGroup {
  std::string session;
  long number = 0;
  std::string comments;
  std::vector<std::string> hits;  // "Point.X Point.Y", in the order of Hit
  std::set<std::string> statuses;
  bool hitsInOrder = true;  // Hit counts 1, 2, ... within the group
};

struct DirectoryState {
  std::vector<std::string> names;
  std::map<std::string, std::string> files;  // the text of every plain file
  std::string journal;
  std::vector<JournalGroup> groups;         // in the journal's order
  std::vector<std::string> damagedRows;     // lines that are no whole row
  std::map<std::string, int> recoveryHits;  // comments -> hits held for the journal
  std::map<std::string, int> reports;       // comments -> reports over every session file
  std::vector<std::string> damagedReports;  // session files holding something else
};

DirectoryState Inspect(const std::string& dir);

// A group as the scenario leaves it when nothing strikes.
struct ExpectedGroup {
  std::string comments;
  std::vector<std::string> hits;
  std::string status;
  bool reported = false;
};

struct Expectation {
  DirectoryState prepared;  // before the run
  std::vector<ExpectedGroup> groups;
  int exitCode = 0;
  std::string calibration;          // what grupmark.msr holds after a run
  std::set<std::string> userFiles;  // to stay byte for byte
};

// The expectation from a prepared directory and the state that a run without a fault and its
// restart leave.
Expectation Expect(const DirectoryState& prepared, const DirectoryState& after, int exitCode,
                   const std::set<std::string>& userFiles);

struct Finding {
  std::string kind;  // "duplicated", "lost", "mislabelled", ...
  std::string detail;
};

// killed: the run ended by the campaign's own kill. faultedCall: the trace line of the call
// struck ("" for a kill at a random moment), struck as kind. On a disk that stays full, groups
// marked after it filled may be lost (the run says so), but nothing that was on the disk.
std::vector<Finding> Check(const Expectation& expected, const RunOutcome& run, bool killed,
                           const std::string& faultedCall, const std::string& kind,
                           const DirectoryState& beforeRestart, const RunOutcome& restart,
                           const DirectoryState& after);
