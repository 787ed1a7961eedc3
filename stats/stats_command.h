// grupmark stats [FILE]...: precision statistics of the groups in hit journals. Reads files and
// writes text (and a plot when asked) only; it opens no window and leaves the emulated machine
// alone.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace stats {

// The command with the arguments after the word "stats". Returns the exit status: 0 when every
// file was read whole, 1 when the report or plot could not be written, 2 for unusable input, a
// choice of groups that chooses none, a wrong command line or too little memory.
int RunStatsCommand(int argc, char** argv);

// The same, writing the report to out and messages to err.
int RunStats(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace stats
