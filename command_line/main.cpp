// The program's entry: a subcommand, or the command line, then the platform and the program.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "command_line/command_line.h"
#include "common/installed_files.h"
#include "picture_marking/shown_picture.h"
#include "platform/host/host_options.h"
#include "shell/shell.h"

namespace {

// `grupmark stats ...` runs grupmark-stats and `grupmark holes ...` grupmark-holes, found
// beside this program or in its libexec folder: the statistics and the hole finder are
// programs of their own, so marking loads none of what they need.
int RunHelperProgram(char** argv, const std::string& helper) {
  const std::string shown = "grupmark " + std::string(argv[1]);
  argv[1] = const_cast<char*>(shown.c_str());
  for (const std::string& candidate :
       common::InstalledFilePaths(helper, common::InstallFolder::Helper))
    execv(candidate.c_str(), argv + 1);
  std::fprintf(stderr, "grupmark: %s is not installed beside grupmark\n", helper.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "stats") == 0)
    return RunHelperProgram(argv, "grupmark-stats");
  if (argc > 1 && std::strcmp(argv[1], "holes") == 0)
    return RunHelperProgram(argv, "grupmark-holes");
  const CommandLineResult command = ParseCommandLine(argc, argv);
  std::fputs(command.output.c_str(), stdout);
  std::fputs(command.errors.c_str(), stderr);
  if (!command.run) return command.exitCode;
  HostOptions.windowScale = command.options.scale;
  ShownPicture.commandLineDpiX = command.options.dpiX;
  ShownPicture.commandLineDpiY = command.options.dpiY;
  ShownPicture.hasSheet = command.options.hasSheet;
  ShownPicture.sheet = command.options.sheet;
  ShownPicture.commandLineCalibre = command.options.calibre.millimetres;
  ShownPicture.hasUnit = command.options.unit >= 0;
  ShownPicture.unit = command.options.unit == 1 ? 1 : Metric;
  std::string reason;
  if (!command.options.picturePath.empty() &&
      !OpenShownPicture(command.options.picturePath, reason)) {
    std::fprintf(stderr, "grupmark: %s: %s\n", command.options.picturePath.c_str(), reason.c_str());
    return 2;
  }
  RunProgram();
}
