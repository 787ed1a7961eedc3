// The terminal device, each case in a child process whose standard input or output is
// replaced: a pipe, /dev/null or a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host_private.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/runtime.h"

namespace {

// Runs body in a child process and returns what it reports.
std::string InChild(const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    alarm(10);
    const std::string text = body();
    if (write(report[1], text.data(), text.size()) < 0) std::_Exit(2);
    std::_Exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(report[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " [child failed]";
  return text;
}

// Standard input becomes a pipe holding bytes; closed after them when close is true.
void InputFrom(const std::string& bytes, bool closeAfter) {
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(3);
  if (write(fds[1], bytes.data(), bytes.size()) < 0) std::_Exit(3);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  if (closeAfter) close(fds[1]);  // otherwise the write end stays open in this process
}

std::string KeysAndBreak() {
  std::string text;
  while (!KeyBufferEmpty()) text += std::to_string(PopKey()) + " ";
  if (BreakPending()) text += "break";
  return text;
}

TEST(TerminalInput, BytesBecomeKeys) {
  const struct {
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"ab\n", "97 98 13 "},
      {"\x1b[A\x1b[6~\x1bOP", "0 72 0 81 0 59 "},
      {"x\x7f\x1b", "120 8 27 "},
      {"\x03", "break"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InChild([&] {
                InputFrom(c.bytes, false);
                TerminalPoll(0);
                return KeysAndBreak();
              }),
              c.keys)
        << c.keys;
  }
}

TEST(TerminalInput, NothingPendingIsNoKeyAndNoBreak) {
  EXPECT_EQ(InChild([] {
              InputFrom("", false);
              TerminalPoll(20);
              return KeysAndBreak();
            }),
            "");
}

TEST(TerminalInput, EndOfInputIsCtrlBreak) {
  EXPECT_EQ(InChild([] {
              InputFrom("k", true);
              TerminalPoll(0);
              const std::string first = KeysAndBreak();
              TerminalPoll(0);
              return first + "| " + KeysAndBreak();
            }),
            "107 | break");
  EXPECT_EQ(InChild([] {
              dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
              TerminalPoll(0);
              return KeysAndBreak();
            }),
            "break");
  EXPECT_EQ(InChild([] {
              close(STDIN_FILENO);
              TerminalPoll(0);
              return KeysAndBreak();
            }),
            "break");
}

TEST(TerminalOutput, CarriageReturnsDroppedAndNoEscapesOffATerminal) {
  EXPECT_EQ(InChild([] {
              int fds[2];
              if (pipe(fds) != 0) return std::string("no pipe");
              dup2(fds[1], STDOUT_FILENO);
              close(fds[1]);
              TerminalTextOutput("one\r\ntwo\rthree\n");
              TerminalTextCleared();
              TerminalTextCursor(4, 2);
              TerminalTextOutput("end");
              close(STDOUT_FILENO);
              std::string text;
              char buffer[256];
              ssize_t n = 0;
              while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<std::size_t>(n));
              return text;
            }),
            "one\ntwothree\nend");
}

// The child's terminal settings as flags: icanon echo isig opost.
std::string Flags(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return "none";
  std::string text;
  text += (mode.c_lflag & ICANON) ? "icanon " : "-icanon ";
  text += (mode.c_lflag & ECHO) ? "echo " : "-echo ";
  text += (mode.c_lflag & ISIG) ? "isig " : "-isig ";
  text += (mode.c_oflag & OPOST) ? "opost" : "-opost";
  return text;
}

TEST(TerminalMode, RawWhileRunningAndRestoredOnShutdownAndAtExit) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string cooked = Flags(slave);
  ASSERT_EQ(cooked, "icanon echo isig opost");

  EXPECT_EQ(InChild([&] {
              dup2(slave, STDIN_FILENO);
              TerminalStart(MachineConfig);
              const std::string raw = Flags(slave);
              TerminalShutdown();
              const std::string restored = Flags(slave);
              TerminalShutdown();  // a second time changes nothing
              return raw + " | " + restored + " | " + Flags(slave);
            }),
            "-icanon -echo -isig opost | " + cooked + " | " + cooked);

  // Leaving through exit without a shutdown restores the terminal too.
  EXPECT_EQ(InChild([&] {
              dup2(slave, STDIN_FILENO);
              TerminalStart(MachineConfig);
              std::exit(Flags(slave) == "-icanon -echo -isig opost" ? 0 : 1);
              return std::string();
            }),
            "");
  EXPECT_EQ(Flags(slave), cooked);

  // Ctrl+C typed at the raw terminal arrives as a byte: Ctrl-Break, not a signal.
  EXPECT_EQ(InChild([&] {
              dup2(slave, STDIN_FILENO);
              TerminalStart(MachineConfig);
              if (write(master, "z\x03", 2) != 2) return std::string("no write");
              TerminalPoll(1000);
              TerminalShutdown();
              return KeysAndBreak();
            }),
            "122 break");
  close(master);
  close(slave);
}

TEST(TerminalMode, RestoredOnEverySignalThatEndsOrStopsTheProgram) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string cooked = Flags(slave);
  const std::vector<int> ending = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGABRT, SIGRTMIN + 3};
  for (int signal : ending) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      dup2(slave, STDIN_FILENO);
      TerminalStart(MachineConfig);
      if (Flags(slave) != "-icanon -echo -isig opost") std::_Exit(3);
      kill(getpid(), signal);
      std::_Exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " " << status;
    EXPECT_EQ(Flags(slave), cooked) << signal;
  }

  // A stop gives the terminal back while stopped and takes it raw again at SIGCONT.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    // A group of its own, whose parent is outside it: a stop is not discarded as it is for an
    // orphaned group.
    setpgid(0, 0);
    dup2(slave, STDIN_FILENO);
    TerminalStart(MachineConfig);
    kill(getpid(), SIGTSTP);
    std::exit(Flags(slave) == "-icanon -echo -isig opost" ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << status;
  EXPECT_EQ(Flags(slave), cooked);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Flags(slave), cooked);  // restored at its exit
  close(master);
  close(slave);
}

}  // namespace
