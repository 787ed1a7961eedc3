#include "platform/host/window/window_scale.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

int LargestFittingScale(int width, int height) {
  return std::max(1, std::min(width / 640, height / 480));
}

WindowScaleChoice ChooseWindowScale(int fit, int asked, int calibrated) {
  WindowScaleChoice choice;
  if (asked > fit) {
    choice.refused = true;
    choice.message = "grupmark: --scale " + std::to_string(asked) +
                     " does not fit the display (at most " + std::to_string(fit) + ")\n";
    return choice;
  }
  if (asked > 0)
    choice.scale = asked;
  else if (calibrated > 0 && calibrated <= fit)
    choice.scale = calibrated;
  else
    choice.scale = fit;
  if (calibrated > 0 && choice.scale != calibrated)
    choice.message = "grupmark: the window is at scale " + std::to_string(choice.scale) + ", not " +
                     std::to_string(calibrated) +
                     " as calibrated, so the calibration no longer holds; delete grupmark.msr "
                     "to calibrate again.\n";
  return choice;
}

namespace {

bool IsRegularFile(const char* name) {
  struct stat status {};
  return stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

// "N", "N\n" or "N\r\n" with N from 1 to kLargestWindowScale; 0 otherwise.
int ScaleIn(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (text.empty() || text.size() > 2) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kLargestWindowScale ? value : 0;
}

}  // namespace

int ReadCalibratedScale() {
  if (!IsRegularFile("grupmark.msr")) return 0;
  // Non-blocking, so that a pipe or a device in the file's place cannot hold the start.
  const int fd = open(kCalibratedScaleFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return 0;
  struct stat status {};
  char buffer[8];
  ssize_t length = -1;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
      status.st_size < static_cast<off_t>(sizeof buffer))
    length = read(fd, buffer, sizeof buffer);
  close(fd);
  if (length <= 0) return 0;
  return ScaleIn(std::string_view(buffer, static_cast<std::size_t>(length)));
}
