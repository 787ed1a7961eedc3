// Performance figures of Grupmark.
// Usage: grupmark_bench [--smoke] [--headless | --window | --picture | --response] [--compare DIR]
//   --smoke     every part short, for CI: checks that the benchmark runs
//   --headless  only the cost per command, no window parts
//   --window    only the window without a picture: start-up, idle, inputs, V and N
//   --picture   only the window over a picture
//   --response  only V and N, with where their time goes (the program's latency probe on)
//   --compare   DIR: this build beside the build in DIR (its grupmark and grupmark_bench),
//               in turns, in place of the floor: inputs and V and N, and the window over a
//               picture (with --response, V and N; with --window or --picture, only that part)
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench.h"
#include "bench/figures.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--probed-program") == 0) RunProbedProgram(argv[2]);
  BenchOptions options;
  JudgeFigures(true);
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      options.smoke = true;
      JudgeFigures(false);
    } else if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--window") == 0) {
      options.windowOnly = true;
    } else if (std::strcmp(argv[i], "--picture") == 0) {
      options.pictureOnly = true;
    } else if (std::strcmp(argv[i], "--response") == 0) {
      options.responseOnly = true;
    } else if (std::strcmp(argv[i], "--compare") == 0 && i + 1 < argc) {
      options.compare = argv[++i];
      NameSecondColumn("other build");
    } else {
      std::fprintf(
          stderr,
          "usage: %s [--smoke] [--headless | --window | --picture | --response] [--compare DIR]\n",
          argv[0]);
      return 2;
    }
  }
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  std::string dir(self, static_cast<std::size_t>(length));
  dir = dir.substr(0, dir.rfind('/'));
  const std::string program = dir + "/grupmark", floor = dir + "/minimal_window",
                    viewer = dir + "/minimal_viewer";
  options.self = self;
  options.program = program.c_str();
  options.floor = floor.c_str();
  options.viewer = viewer.c_str();

  if (!headless && !BenchWindow(options))
    std::printf("NOTE: no display server could be started; the window parts are skipped\n");
  std::fflush(stdout);
  if (!options.pictureOnly && !options.windowOnly && !options.responseOnly &&
      options.compare == nullptr) {
    BenchCommandCosts(options);
    BenchJournalCosts(options);
  }
  PrintVerdict();
  return 0;
}
