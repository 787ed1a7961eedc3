// The scripted headless device, for tests and benchmarks.
//
// Script: whitespace-separated actions, one input action taken each time the program looks
// for input (keys only while the key buffer is empty):
//   type "text"   one key per character        key N       the code N
//   ext N         0, then scan code N          enter, esc  13, 27
//   move X Y      mouse to screen pixel        press M     buttons M (left 1, right 2) down
//   release M     buttons M up                 idle N      N looks without input
//   snap PATH     the screen as a PNG          break       Ctrl-Break
//   drop PATH     a file dropped on the screen
//   print         Print Screen (the next grupmark-NNNN.png)
//   signal N      the process gets signal N    # ...       a comment to the line end
// When the script has run dry and the program waits for input, the run ends with exit code
// kScriptRanDry and a message on standard error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine/machine_config.h"

struct HeadlessOptions {
  Adapter adapter = Adapter::Vga;
  MouseVector mouse = MouseVector::Driver;
  std::uint16_t resetAnswer = 0xFFFF;
  int failingDriver = -1;  // index of a LinkedDriver whose registration fails
  int displayScale = 0;    // the scale of a window it stands for; 0: none
  std::string script;
  std::string eventLogPath;  // tones and delays are also appended here when set
};

inline constexpr int kScriptRanDry = 199;

// Selects the headless device; call before the platform starts.
void SelectHeadlessDevice(const HeadlessOptions& options);
// Appends actions to the script.
void HeadlessAppendScript(const std::string& script);
// Tones ("tone 440", "tone 0") and delays ("delay 10"), one a line.
std::string HeadlessEventLog();
