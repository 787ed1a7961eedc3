// Placeholder: replaced by the terminal device.
#include <cstdio>
#include <unistd.h>

#include "platform/device.h"
#include "platform/runtime.h"

void TerminalStart() {}
void TerminalPoll(int) {
  unsigned char c;
  // End of input and a failed read both become a break, so a program waiting for a key can stop.
  ssize_t n = read(0, &c, 1);
  if (n <= 0) {
    RaiseBreak();
    return;
  }
  // The host's newline is delivered as carriage return, code 13.
  PushKey(c == '\n' ? 13 : c);
}
void TerminalTextOutput(std::string_view bytes) {
  for (char c : bytes)
    if (c != '\r') std::fputc(c, stdout);
  std::fflush(stdout);
}
void TerminalTextCleared() {}
void TerminalTextCursor(int, int) {}
void TerminalShutdown() {}
