// Performance figures of Grupmark; run by hand or as a smoke run in CI.
#include <cstdio>
#include <cstring>

#include "bench/bench.h"

int main(int argc, char** argv) {
  bool headlessOnly = argc > 1 && std::strcmp(argv[1], "--headless") == 0;
  BenchCommandCosts();
  (void)headlessOnly;
  return 0;
}
