/*
 * Runs the statistics command with the arguments after "stats", otherwise the interactive program.
 */
#include <cstring>

#include "shell/shell.h"
#include "stats/stats_command.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "stats") == 0) return RunStatsCommand(argc - 2, argv + 2);
  RunProgram();
}
