// The monotonic clock in nanoseconds, for the host's timing and the benchmark.
#pragma once

#include <time.h>

inline long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
