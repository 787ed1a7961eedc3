#include "platform/machine/dropped_files.h"

#include <deque>

namespace {

// A handful at most: a drop is a user's gesture.
constexpr std::size_t kMaxWaiting = 64;

std::deque<std::string> gWaiting;

}  // namespace

void QueueDroppedFile(const std::string& path) {
  if (gWaiting.size() < kMaxWaiting) gWaiting.push_back(path);
}

bool DroppedFileWaiting() {
  return !gWaiting.empty();
}

std::string TakeDroppedFile() {
  if (gWaiting.empty()) return {};
  std::string path = std::move(gWaiting.front());
  gWaiting.pop_front();
  return path;
}

void ClearDroppedFiles() {
  gWaiting.clear();
}
