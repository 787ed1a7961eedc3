// Work spread over the processor's cores in consecutive ranges, each on a thread of its own for
// the time of one call: no thread is kept waiting between calls. Work given to it must touch
// nothing shared but what it only reads, and what each range writes apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace common {

// At most this many threads.
inline constexpr unsigned kMostThreads = 8;

// Runs work(index, first, last) over consecutive ranges that together make [0, count), the
// index-th range (index < kMostThreads) on a thread of its own, with at least leastPerThread
// items in each, and returns when all are done. An exception in any (an allocation failure) is
// thrown again here, once they are all done. A thread that cannot be made leaves its range to
// the caller.
template <typename Work>
void ForRanges(std::size_t count, std::size_t leastPerThread, Work&& work) {
  // Asked once: the system answers from a file, which costs more than a small range's work.
  static const unsigned cores =
      std::max(1u, std::min(kMostThreads, std::thread::hardware_concurrency()));
  const std::size_t threads = std::max<std::size_t>(
      1, std::min<std::size_t>(cores, count / std::max<std::size_t>(1, leastPerThread)));
  if (threads == 1) {
    work(std::size_t{0}, std::size_t{0}, count);
    return;
  }
  std::vector<std::exception_ptr> failures(threads);
  std::vector<std::thread> running;
  running.reserve(threads);
  const std::size_t step = (count + threads - 1) / threads;
  for (std::size_t t = 0; t < threads; ++t) {
    const std::size_t first = std::min(count, t * step), last = std::min(count, first + step);
    auto range = [&, t, first, last] {
      try {
        work(t, first, last);
      } catch (...) {
        failures[t] = std::current_exception();
      }
    };
    try {
      running.emplace_back(range);
    } catch (const std::system_error&) {
      range();  // no thread to be had (short of memory): this one does it
    }
  }
  for (std::thread& thread : running) thread.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace common
