// The terminal device: keys from standard input in raw mode, console text to standard output.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/host_private.h"
#include "platform/host/terminal_keys.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/runtime.h"

namespace {

termios SavedTerminal;
bool TerminalIsRaw = false;
bool RestoreRegistered = false;

void RestoreTerminal() {
  if (!TerminalIsRaw) return;
  TerminalIsRaw = false;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
}

void WriteOut(const char* text, std::size_t length) {
  std::fwrite(text, 1, length, stdout);
  std::fflush(stdout);
}

}  // namespace

void TerminalStart(MachineConfigRecord& config) {
  // No graphics and no mouse here.
  config.adapter = Adapter::None;
  config.mouseVector = MouseVector::Null;
  if (TerminalIsRaw || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedTerminal) != 0)
    return;
  termios raw = SavedTerminal;
  // Ctrl+C, Ctrl+S and Ctrl+V arrive as bytes; output processing stays (LF shows as CR LF).
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  TerminalIsRaw = true;
  if (!RestoreRegistered) RestoreRegistered = std::atexit(RestoreTerminal) == 0;
}

void TerminalPoll(int waitMs) {
  // Standard input and the wake-up pipe of Ctrl-Break; without the pipe a long wait is cut
  // into short ones.
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {HostWakeDescriptor(), POLLIN, 0}};
  const nfds_t polled = fds[1].fd >= 0 ? 2 : 1;
  const int ready = poll(fds, polled, waitMs < 0 && polled == 1 ? 50 : waitMs);
  if (polled == 2 && fds[1].revents != 0) DrainHostWake();
  if (ready == 0 || (ready < 0 && errno == EINTR)) return;
  const pollfd& input = fds[0];
  if (ready < 0 || (input.revents & POLLNVAL) != 0) {
    RaiseBreak();  // no standard input at all
    return;
  }
  if (input.revents == 0) return;  // woken by the pipe alone
  char buffer[256];
  const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count <= 0) {
    RaiseBreak();  // end of input
    return;
  }
  for (const KeyTranslation& key :
       TranslateTerminalBytes(std::string_view(buffer, static_cast<std::size_t>(count))))
    DeliverKey(key);
}

void TerminalTextOutput(std::string_view bytes) {
  // The terminal turns LF into CR LF itself.
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes)
    if (c != '\r') text += c;
  WriteOut(text.data(), text.size());
}

void TerminalTextCleared() {
  if (isatty(STDOUT_FILENO)) WriteOut("\x1b[H\x1b[2J", 7);
}

void TerminalTextCursor(int column, int row) {
  if (!isatty(STDOUT_FILENO)) return;
  char sequence[32];
  const int length = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row + 1, column + 1);
  if (length > 0) WriteOut(sequence, static_cast<std::size_t>(length));
}

void TerminalShutdown() {
  RestoreTerminal();
}
