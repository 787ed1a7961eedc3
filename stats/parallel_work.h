// Spreading the work on many groups over the processor's cores: a journal of 10^5 groups is
// summarised and written in a third of the time on four cores. Work given to these must touch
// nothing shared but what it only reads.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/parallel_ranges.h"

namespace stats {

using common::kMostThreads;
// Fewer threads when each would get less than this many items.
inline constexpr std::size_t kLeastPerThread = 512;

// common::ForRanges with at least kLeastPerThread items a thread.
template <typename Work>
void ForRanges(std::size_t count, Work&& work) {
  common::ForRanges(count, kLeastPerThread, work);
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
