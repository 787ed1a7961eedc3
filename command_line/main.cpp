// The program's entry: the command line, then the platform and the program.
#include <cstdio>

#include "command_line/command_line.h"
#include "platform/host/host_options.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  // A subcommand, named by the first argument, is dispatched here, before the options.
  const CommandLineResult command = ParseCommandLine(argc, argv);
  std::fputs(command.output.c_str(), stdout);
  std::fputs(command.errors.c_str(), stderr);
  if (!command.run) return command.exitCode;
  HostOptions.windowScale = command.options.scale;
  RunProgram();
}
