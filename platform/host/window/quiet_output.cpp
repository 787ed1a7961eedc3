/*
 * Redirects the descriptor itself, not just the stdio stream, so what libraries write straight to
 * it is dropped too.
 */
#include "platform/host/window/quiet_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

void DropLogMessage(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

int SilenceStandardError() {
  std::fflush(stderr);
  // At 3 or above, the copy cannot take a standard descriptor's number.
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return -1;
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0 || dup2(nowhere, STDERR_FILENO) < 0) {
    if (nowhere >= 0) close(nowhere);
    close(saved);
    return -1;
  }
  close(nowhere);
  return saved;
}

void RestoreStandardError(int saved) {
  if (saved < 0) return;
  // Text still buffered goes where the silenced descriptor leads.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
}

void SilenceSdlLog() {
  SDL_LogSetOutputFunction(DropLogMessage, nullptr);
}
