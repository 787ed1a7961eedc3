// grupmark-stats: the statistics command as a program of its own, started by `grupmark stats`.
#include "stats/stats_command.h"

int main(int argc, char** argv) {
  return stats::RunStatsCommand(argc - 1, argv + 1);
}
