// Performance figures of Grupmark.
// Usage: grupmark_bench [--smoke] [--headless | --picture | --response]
//   --smoke     every part short, for CI: checks that the benchmark runs
//   --headless  only the cost per command, no window parts
//   --picture   only the window over a picture
//   --response  only the window's response, V and N
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench.h"
#include "bench/figures.h"

int main(int argc, char** argv) {
  BenchOptions options;
  JudgeFigures(true);
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      options.smoke = true;
      JudgeFigures(false);
    } else if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--picture") == 0) {
      options.pictureOnly = true;
    } else if (std::strcmp(argv[i], "--response") == 0) {
      options.responseOnly = true;
    } else {
      std::fprintf(stderr, "usage: %s [--smoke] [--headless | --picture | --response]\n", argv[0]);
      return 2;
    }
  }
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  std::string dir(self, static_cast<std::size_t>(length));
  dir = dir.substr(0, dir.rfind('/'));
  const std::string program = dir + "/grupmark", floor = dir + "/minimal_window";
  options.program = program.c_str();
  options.floor = floor.c_str();

  if (!headless && !BenchWindow(options))
    std::printf("NOTE: no display server could be started; the window parts are skipped\n");
  std::fflush(stdout);
  if (!options.pictureOnly && !options.responseOnly) {
    BenchCommandCosts(options);
    BenchJournalCosts(options);
  }
  PrintVerdict();
  return 0;
}
