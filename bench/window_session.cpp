/*
 * Runs programs on private Xvfb displays, feeds them keys and pointer motion through a display
 * client and works out timings from the frames that client reports. A Screen is started first and
 * must outlive its Program, which keeps a pointer to it. After AwaitWindow the drive functions
 * send input and let Settle decide when the next step may begin. Wait and Settle pass their time
 * in ClientFrames, which takes the frames out of the client, so a measurement must collect its own
 * frames before calling either.
 */
#include "bench/window_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/display_client.h"
#include "platform/host/clock.h"

namespace {

// Clock deadlines are whole nanoseconds: 0.1 s becomes 100,000,000.
long long Ns(double seconds) {
  return static_cast<long long>(seconds * 1e9);
}

// Starts argv in dir with standard input from /dev/null and its output to log; display, when
// not empty, is its DISPLAY; `keep` a descriptor it inherits (-1: none).
pid_t Spawn(const std::vector<std::string>& args, const std::string& dir, const std::string& log,
            const std::string& display = {}, int keep = -1) {
  // The pointers borrow the strings of args, which stay alive up to the exec; the null entry is
  // the end mark execvp needs.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  // A failed fork returns -1 through here too; StopScreen and EndProgram therefore act only on a
  // pid above 0.
  if (pid != 0) return pid;
  // A benchmark ended by a signal (a closed pipe, Ctrl-C) takes its displays and programs along.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // In the child _exit is used, not exit, so that the parent's exit handlers and copied stdio
  // buffers do not run twice.
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  const int in = open("/dev/null", O_RDONLY);
  const int out =
      open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in >= 0) dup2(in, 0);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  // The pipe is made close-on-exec; clearing the flag here, in the child alone, lets just this one
  // end survive the exec.
  if (keep >= 0) fcntl(keep, F_SETFD, 0);
  execvp(argv[0], argv.data());
  _exit(127);
}

// A file that cannot be opened gives an empty string, which StatusField turns into -1 and atoll
// into 0.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Takes the number after the first match of key, or -1 without one. The kernel lists
// voluntary_ctxt_switches before nonvoluntary_ctxt_switches, which contains the same text, so the
// first match is the right one.
long StatusField(const std::string& status, const char* key) {
  const std::size_t at = status.find(key);
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(key));
}

// A fresh working directory with a calibration file, so the program asks only for the range.
std::string PrepareDirectory() {
  char pattern[] = "/tmp/grupmark-bench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) return {};
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a program can look for it.
  std::ofstream(std::string(dir) + "/grupmark.msr", std::ios::binary)
      << "0\r\n 3.2000000000E+02\r\n 2.4000000000E+02\r\n";
  return dir;
}

}  // namespace

// Joins the output piece by piece, so lines longer than the buffer come out whole. The command's
// exit status is dropped; a failed popen gives an empty string.
std::string Capture(const std::string& command) {
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) text += buffer;
    pclose(p);
  }
  return text;
}

bool HaveTool(const char* name) {
  return !Capture(std::string("command -v ") + name + " 2>/dev/null").empty();
}

bool StartScreen(Screen& screen, std::string& reason) {
  if (!HaveTool("Xvfb")) {
    reason = "Xvfb is not installed";
    return false;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    reason = "no pipe";
    return false;
  }
  // The server picks a free display itself and writes its number to the pipe.
  screen.server = Spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0",
                         "1280x1024x24", "-nolisten", "tcp"},
                        "", "", "", ends[1]);
  // With the parent's copy of the write end closed, a server that dies gives end of file at once
  // instead of a wait for the time limit.
  close(ends[1]);
  std::string number;
  pollfd fd{ends[0], POLLIN, 0};
  char c = 0;
  while (poll(&fd, 1, 10000) > 0 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
  close(ends[0]);
  if (!number.empty()) {
    screen.name = ":" + number;
    screen.client = ClientOpen(screen.name, reason);
    if (screen.client != nullptr) return true;
  } else {
    reason = "Xvfb did not start";
  }
  // The server may be running although no client could connect, so it is ended here as well.
  StopScreen(screen);
  return false;
}

void StopScreen(Screen& screen) {
  ClientClose(screen.client);
  screen.client = nullptr;
  if (screen.server > 0) {
    kill(screen.server, SIGTERM);
    waitpid(screen.server, nullptr, 0);
  }
  // Reaped above, the pid may be reused by the system; -1 keeps a second call from signalling a
  // stranger.
  screen.server = -1;
}

Program StartProgram(const BenchOptions& options, Screen& screen, bool floor,
                     const std::string& picture, bool probed) {
  Program p;
  p.floor = floor;
  p.screen = &screen;
  p.dir = PrepareDirectory();
  std::vector<std::string> args;
  if (floor) {
    args = {picture.empty() ? options.floor : options.viewer, std::to_string(kWindowWidth),
            std::to_string(kWindowHeight)};
  } else if (probed) {
    p.probe = p.dir + "/probe.log";
    args = {options.self, "--probed-program", p.probe};
  } else {
    args = {options.program};
  }
  if (!picture.empty()) args.push_back(picture);
  ClientFrames(*screen.client, MonotonicNs());  // what came before is not this program's
  // Taken before the fork, so a start-up time counted from here includes the fork and exec.
  p.startedNs = MonotonicNs();
  p.pid = Spawn(args, p.dir, p.dir + "/output.log", screen.name);
  return p;
}

bool AwaitWindow(Program& p) {
  if (ClientAwaitWindow(*p.screen->client, p.pid, 20) == 0) return false;
  Wait(p, 0.2);  // the focus taken
  return true;
}

// Asks with SIGTERM and polls about every millisecond, up to 3000 times, then kills. With pid
// reset to -1, a second call returns zeros and touches nothing.
Ending EndProgram(Program& p) {
  Ending e;
  if (p.pid <= 0) return e;
  const long long sent = MonotonicNs();
  kill(p.pid, SIGTERM);
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  for (int i = 0; i < 3000 && done == 0; ++i) {
    done = wait4(p.pid, &status, WNOHANG, &usage);
    if (done == 0) usleep(1000);
  }
  // Read before any SIGKILL: a program that ignores SIGTERM shows the length of the wait, a little
  // over 3000 ms.
  e.ms = static_cast<double>(MonotonicNs() - sent) / 1e6;
  if (done == 0) {
    kill(p.pid, SIGKILL);
    wait4(p.pid, &status, 0, &usage);
  }
  e.peakKb = usage.ru_maxrss;
  p.pid = -1;
  std::error_code error;
  std::filesystem::remove_all(p.dir, error);
  return e;
}

std::map<int, Accounting> ReadThreads(pid_t pid) {
  std::map<int, Accounting> threads;
  std::error_code error;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(dir, error)) {
    Accounting& a = threads[std::atoi(task.path().filename().c_str())];
    // The first number in schedstat is the time spent on a processor in nanoseconds; atoll stops
    // at the space after it.
    a.ns = std::atoll(ReadFile(task.path().string() + "/schedstat").c_str());
    a.wakeups = StatusField(ReadFile(task.path().string() + "/status"), "voluntary_ctxt_switches:");
    a.threads = 1;
  }
  return threads;
}

Accounting ReadAccounting(pid_t pid) {
  Accounting all;
  for (const auto& [tid, a] : ReadThreads(pid)) {
    all.ns += a.ns;
    all.wakeups += a.wakeups;
    ++all.threads;
  }
  return all;
}

long PeakKb(pid_t pid) {
  return StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM:");
}

void Wait(Program& p, double seconds) {
  ClientFrames(*p.screen->client, MonotonicNs() + Ns(seconds));
}

// Looks in rounds of 0.1 s, and a frame or any change in processor time sets the count back to 0.
// Two quiet rounds, a frame in the third, then three quiet ones end it after 0.6 s.
void Settle(Program& p) {
  long long used = ReadAccounting(p.pid).ns;
  int quiet = 0;
  for (int i = 0; i < 600 && quiet < 3; ++i) {
    const bool drew = !ClientFrames(*p.screen->client, MonotonicNs() + Ns(0.1)).empty();
    const long long now = ReadAccounting(p.pid).ns;
    quiet = drew || now != used ? 0 : quiet + 1;
    used = now;
  }
}

void Type(Program& p, const std::vector<std::string>& keys, double gapS) {
  for (const std::string& key : keys) {
    ClientKey(*p.screen->client, key.c_str(), true);
    ClientKey(*p.screen->client, key.c_str(), false);
    Wait(p, gapS);
  }
}

InputSample DriveInputs(Program& p, const char* key, int count, double gapS, double holdS) {
  DisplayClient& client = *p.screen->client;
  InputSample s;
  std::vector<long long> sent;
  std::vector<SeenFrame> frames;
  auto collect = [&](long long untilNs) {
    const std::vector<SeenFrame> seen = ClientFrames(client, untilNs);
    frames.insert(frames.end(), seen.begin(), seen.end());
  };
  // Frames from earlier work are taken out and dropped, so that none is credited to the first
  // input.
  collect(MonotonicNs());
  frames.clear();
  const Accounting before = ReadAccounting(p.pid);
  for (int i = 0; i < count; ++i) {
    long long at = 0;
    if (key == nullptr) {
      // Each motion differs from the one before, so the pointer really moves: i = 99 gives 794,
      // 498 and i = 100 gives 200, 500.
      at = ClientMotion(client, 200 + 6 * (i % 100), 300 + 2 * (i % 200));
    } else {
      at = ClientKey(client, key, true);
      collect(at + Ns(holdS));
      ClientKey(client, key, false);
    }
    sent.push_back(at);
    // Counted from the press, not the release: the hold is part of the gap as long as holdS is the
    // shorter.
    collect(at + Ns(gapS));
  }
  collect(MonotonicNs() + Ns(0.3));  // whatever the last input still brings
  const Accounting after = ReadAccounting(p.pid);
  s.cpuUs = static_cast<double>(after.ns - before.ns) / 1e3 / count;
  // Both lists run in time order, so f moves on across inputs and each frame is looked at once.
  // Inputs at 0 and 100 ms with frames at 5, 12 and 108 ms give responses of 12 and 8 ms and frame
  // counts of 2 and 1.
  for (std::size_t i = 0, f = 0; i < sent.size(); ++i) {
    const long long next = i + 1 < sent.size() ? sent[i + 1] : static_cast<long long>(9e18);
    int drawn = 0;
    long long last = 0;
    for (; f < frames.size() && frames[f].ns < next; ++f) {
      if (frames[f].ns < sent[i]) continue;
      ++drawn;
      last = frames[f].ns;
    }
    // An input that drew nothing adds a 0 to frames but no entry to ms, so the two lists need not
    // line up by index.
    if (drawn > 0) s.ms.push_back(static_cast<double>(last - sent[i]) / 1e6);
    s.frames.push_back(drawn);
  }
  return s;
}

KeyResponse PressKey(Program& p, const char* key, double windowS) {
  DisplayClient& client = *p.screen->client;
  ClientFrames(client, MonotonicNs());
  const long long at = ClientKey(client, key, true);
  std::vector<SeenFrame> frames = ClientFrames(client, at + Ns(0.04));
  ClientKey(client, key, false);
  const std::vector<SeenFrame> more = ClientFrames(client, at + Ns(windowS));
  frames.insert(frames.end(), more.begin(), more.end());
  KeyResponse r;
  r.sentNs = at;
  // The last frame overwrites the earlier ones: frames 12 and 31 ms after the press give 2 frames
  // and 31 ms. With none drawn, ms and lastFrameNs stay 0.
  for (const SeenFrame& f : frames) {
    ++r.frames;
    r.ms = static_cast<double>(f.ns - at) / 1e6;
    r.lastFrameNs = f.ns;
  }
  return r;
}

void DriveToRangePrompt(Program& p) {
  Type(p, {"space"});
  Settle(p);
}

// Enters a range of 100, leaves the comments empty and passes the next screen with space. Settling
// between the steps keeps keys from arriving while the program is still busy.
void DriveToCommandLoop(Program& p) {
  Type(p, {"1", "0", "0", "Return"});
  Settle(p);
  Type(p, {"Return"});
  Settle(p);
  Type(p, {"space"});
  Settle(p);
}

void DriveToNextTarget(Program& p) {
  Type(p, {"1", "0", "0", "Return"});
  Settle(p);
  Type(p, {"Return"});
  Settle(p);
}

void Mark(Program& p, int hits) {
  DisplayClient& client = *p.screen->client;
  for (int i = 0; i < hits; ++i) {
    // 211 and 199 are primes that do not divide the steps 37 and 53, so a place comes back only
    // after 211 x 199 = 41,989 hits. For i = 6 this gives x = 231, y = 259.
    const int x = 220 + (i * 37) % 211, y = 140 + (i * 53) % 199;
    // The added 1 stays inside the 2 x 2 block of screen pixels that shows one program pixel: x =
    // 220 covers 440 and 441, and 441 is sent.
    ClientMotion(client, x * kScale + 1, y * kScale + 1);
    Wait(p, 0.0005);
    Type(p, {"m"}, 0.0005);
  }
  Settle(p);
}
