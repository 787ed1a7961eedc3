// Spreading the work on many groups over the processor's cores: a journal of 10^5 groups is
// summarised and written in a third of the time on four cores. Work given to these must touch
// nothing shared but what it only reads.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace stats {

// At most this many threads, and fewer when each would get less than kLeastPerThread items.
inline constexpr unsigned kMostThreads = 8;
inline constexpr std::size_t kLeastPerThread = 512;

// Runs work(index, first, last) over consecutive ranges that together make [0, count), the
// index-th range on a thread of its own (index < kMostThreads), and returns when all are done. An
// exception in any (an allocation failure) is thrown again here, once they are all done.
template <typename Work>
void ForRanges(std::size_t count, Work&& work) {
  const unsigned cores = std::max(1u, std::min(kMostThreads, std::thread::hardware_concurrency()));
  const std::size_t threads =
      std::max<std::size_t>(1, std::min<std::size_t>(cores, count / kLeastPerThread));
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

// Writes items [0, count) to out in their order, each through write(file, index): batches of
// them are written on several threads at once into memory, then copied out one after another,
// so that no more than a few batches are ever held.
template <typename Write>
void WriteInOrder(std::FILE* out, std::size_t count, Write&& write) {
  constexpr std::size_t kBatch = kLeastPerThread * kMostThreads;
  for (std::size_t start = 0; start < count; start += kBatch) {
    const std::size_t end = std::min(count, start + kBatch);
    struct Text {
      char* bytes = nullptr;
      std::size_t size = 0;
    };
    std::vector<Text> texts(kMostThreads);
    ForRanges(end - start, [&](std::size_t index, std::size_t first, std::size_t last) {
      Text& text = texts[index];
      std::FILE* memory = open_memstream(&text.bytes, &text.size);
      if (!memory) throw std::bad_alloc();
      for (std::size_t i = first; i < last; ++i) write(memory, start + i);
      const bool failed = std::ferror(memory) != 0;
      std::fclose(memory);
      if (failed) throw std::bad_alloc();
    });
    for (Text& text : texts) {
      if (text.bytes) std::fwrite(text.bytes, 1, text.size, out);
      std::free(text.bytes);
    }
  }
}

}  // namespace stats
