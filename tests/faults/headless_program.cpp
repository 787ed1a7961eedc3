// The program on the scripted headless device as a process of its own, so that a run can be
// started afresh with a library preloaded.
// Usage: grupmark_headless SCRIPT_FILE [EVENT_LOG]
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host/headless/headless.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: grupmark_headless SCRIPT_FILE [EVENT_LOG]\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "grupmark_headless: cannot read %s\n", argv[1]);
    return 2;
  }
  std::ostringstream script;
  script << in.rdbuf();
  HeadlessOptions options;
  options.script = script.str();
  if (argc == 3) options.eventLogPath = argv[2];
  SelectHeadlessDevice(options);
  RunProgram();
}
