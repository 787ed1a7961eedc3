// The terminal device: keys from standard input in raw mode, console text to standard output.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/host_private.h"
#include "platform/host/terminal/terminal_keys.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/runtime.h"

namespace {

termios SavedTerminal;
termios RawTerminal;
volatile sig_atomic_t TerminalIsRaw = 0;
bool RestoreRegistered = false;
bool SignalsWatched = false;

// Safe in a signal handler: tcsetattr is async-signal-safe.
void RestoreTerminal() {
  if (!TerminalIsRaw) return;
  TerminalIsRaw = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedTerminal);
}

// Signals whose default action ends the process (SIGINT, SIGTERM and SIGHUP are the run time's
// Ctrl-Break) and those that stop it: the terminal is given back before either happens.
constexpr int kEndingSignals[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                  SIGXCPU, SIGPOLL, SIGPWR,  SIGSYS,  SIGTRAP,   SIGSTKFLT,
                                  SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};
constexpr int kStoppingSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

extern "C" void OnEndingSignal(int signal) {
  RestoreTerminal();
  // The default action once the handler returns, so the process ends as the signal says.
  SetAction(signal, SIG_DFL);
  raise(signal);
}

extern "C" void OnStoppingSignal(int signal) {
  const int savedErrno = errno;
  const bool wasRaw = TerminalIsRaw != 0;
  RestoreTerminal();
  SetAction(signal, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal);  // stopped here until SIGCONT
  SetAction(signal, OnStoppingSignal);
  if (wasRaw && tcsetattr(STDIN_FILENO, TCSANOW, &RawTerminal) == 0) TerminalIsRaw = 1;
  errno = savedErrno;
}

// Only signals left at their default: one that is ignored or handled already (a sanitizer's
// fault handler) stays as it is.
void WatchSignal(int signal, void (*handler)(int)) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
      (current.sa_flags & SA_SIGINFO) == 0)
    SetAction(signal, handler);
}

void WatchSignals() {
  if (SignalsWatched) return;
  SignalsWatched = true;
  for (int signal : kEndingSignals) WatchSignal(signal, OnEndingSignal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) WatchSignal(signal, OnEndingSignal);
  for (int signal : kStoppingSignals) WatchSignal(signal, OnStoppingSignal);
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
  RawTerminal = raw;
  WatchSignals();
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  TerminalIsRaw = 1;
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
