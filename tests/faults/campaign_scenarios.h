// The whole-program scenarios of the fault campaign: each a directory prepared as a user would
// have it (a calibration, earlier journals and reports, files of the user's own that look like
// the program's) and a script of groups marked in it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/faults/campaign_runs.h"

struct Scenario {
  std::string name;
  // Fills a directory: the files planted there and the runs made before.
  std::function<void(const CampaignTools&, const std::string& dir)> prepare;
  std::string script;
  int exitCode = 0;  // how the script ends when nothing strikes
};

std::vector<Scenario> CampaignScenarios();

// A start that marks nothing: the title, then a range of zero (calibrating first when the
// directory holds no calibration).
std::string RestartScript(bool calibrated);

// Files of the user's own planted in every scenario: names like the program's, never its.
const std::vector<std::string>& UserFileNames();
