// The program in its SDL2 window on a virtual X display, driven by xdotool: idle cost, response
// to keys and the mouse, start-up time and peak memory.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "platform/host/clock.h"
#include "platform/host/latency_probe.h"
#include "shell/shell.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60;  // a 60 Hz display's frame interval

void Sleep(double seconds) {
  timespec pause{};
  pause.tv_sec = static_cast<time_t>(seconds);
  pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
  while (nanosleep(&pause, &pause) != 0) {
  }
}

// Starts argv in dir with standard input from /dev/null and its output to log.
pid_t Spawn(const std::vector<std::string>& args, const std::string& dir, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
  const int in = open("/dev/null", O_RDONLY);
  const int out =
      open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in >= 0) dup2(in, 0);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  execvp(argv[0], argv.data());
  _exit(127);
}

// Runs a tool to its end, at most `limit` seconds; its exit status, -1 when it failed.
int Tool(std::vector<std::string> args, int limit = 20) {
  args.insert(args.begin(), {"timeout", std::to_string(limit)});
  const pid_t pid = Spawn(args, "", "");
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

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
  return Capture(std::string("command -v ") + name + " 2>/dev/null").size() > 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Processor time of all threads of pid: utime + stime in clock ticks, and the scheduler's
// nanoseconds on a processor.
struct CpuTime {
  long long ticks = 0;
  long long ns = 0;
};

CpuTime ReadCpuTime(pid_t pid) {
  CpuTime t;
  const std::string dir = "/proc/" + std::to_string(pid);
  const std::string stat = ReadFile(dir + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close != std::string::npos) {
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int n = 3; fields >> field; ++n) {  // field 3 is the state
      if (n == 14) utime = std::atoll(field.c_str());
      if (n == 15) {
        stime = std::atoll(field.c_str());
        break;
      }
    }
    t.ticks = utime + stime;
  }
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(dir + "/task", error))
    t.ns += std::atoll(ReadFile(task.path().string() + "/schedstat").c_str());
  return t;
}

long StatusKb(pid_t pid, const char* key) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
  return -1;
}

struct Idle {
  double tickPercent = 0;   // utime + stime per wall time, % of one core
  double schedPercent = 0;  // the same from the scheduler's nanoseconds
};

Idle MeasureIdle(pid_t pid, double seconds) {
  const CpuTime a = ReadCpuTime(pid);
  const long long start = MonotonicNs();
  Sleep(seconds);
  const CpuTime b = ReadCpuTime(pid);
  const double wall = static_cast<double>(MonotonicNs() - start) / 1e9;
  Idle idle;
  idle.tickPercent = 100.0 * static_cast<double>(b.ticks - a.ticks) /
                     static_cast<double>(sysconf(_SC_CLK_TCK)) / wall;
  idle.schedPercent = 100.0 * static_cast<double>(b.ns - a.ns) / 1e9 / wall;
  return idle;
}

// Ends the child (the run time's Ctrl-Break on SIGTERM) and returns its peak memory in KB.
long EndChild(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  for (int i = 0; i < 300; ++i) {
    if (wait4(pid, &status, WNOHANG, &usage) == pid) return usage.ru_maxrss;
    Sleep(0.01);
  }
  kill(pid, SIGKILL);
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

struct Display {
  pid_t xvfb = -1;
  std::string name;
};

bool StartDisplay(Display& display) {
  for (const char* tool : {"Xvfb", "xdotool", "xdpyinfo", "timeout"}) {
    if (!HaveTool(tool)) {
      std::printf("  NOTE: %s is not installed\n", tool);
      return false;
    }
  }
  for (int n = 57; n < 100 && display.name.empty(); ++n) {
    const std::string number = std::to_string(n);
    const std::string lock = "/tmp/.X" + number + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + number;
    if (access(lock.c_str(), F_OK) != 0 && access(socket.c_str(), F_OK) != 0)
      display.name = std::string(1, ':').append(number);
  }
  if (display.name.empty()) {
    std::printf("  NOTE: no free X display number\n");
    return false;
  }
  display.xvfb =
      Spawn({"Xvfb", display.name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, "", "");
  for (int i = 0; i < 100; ++i) {
    if (Tool({"xdpyinfo", "-display", display.name}, 5) == 0) {
      setenv("DISPLAY", display.name.c_str(), 1);
      return true;
    }
    Sleep(0.05);
  }
  std::printf("  NOTE: Xvfb did not start on %s\n", display.name.c_str());
  kill(display.xvfb, SIGTERM);
  waitpid(display.xvfb, nullptr, 0);
  display.xvfb = -1;
  return false;
}

void StopDisplay(Display& display) {
  if (display.xvfb <= 0) return;
  kill(display.xvfb, SIGTERM);
  waitpid(display.xvfb, nullptr, 0);
  display.xvfb = -1;
}

// A fresh working directory with a calibration file, so the program asks only for the range.
std::string PrepareDirectory() {
  char pattern[] = "/tmp/grupmark-bench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) return {};
  std::ofstream(std::string(dir) + "/grupmark.msr", std::ios::binary)
      << "0\r\n 3.2000000000E+02\r\n 2.4000000000E+02\r\n";
  return dir;
}

// The program's window, focused; empty when none appeared.
std::string FindWindow() {
  std::string id = Capture("timeout 20 xdotool search --sync --name '^Grupmark$' 2>/dev/null");
  id = id.substr(0, id.find('\n'));
  if (!id.empty()) Tool({"xdotool", "windowfocus", "--sync", id}, 10);
  return id;
}

void Keys(const std::vector<std::string>& keys, int delayMs = 30) {
  std::vector<std::string> args = {"xdotool", "key", "--delay", std::to_string(delayMs)};
  args.insert(args.end(), keys.begin(), keys.end());
  Tool(args, 120);
}

// From the title screen to the command loop: a key, the range, no comments, the summary.
void DriveToCommandLoop() {
  Keys({"space"});
  Sleep(0.4);
  Keys({"1", "0", "0", "Return"});
  Sleep(0.3);
  Keys({"Return"});
  Sleep(0.4);
  Keys({"space"});
  Sleep(0.5);
}

struct ProbeEventLine {
  std::string kind;
  int code = 0;
  double latencyMs = 0, deviceMs = 0, presentMs = 0;
  int pixels = 0, rectangles = 0;  // of the screen converted and sent for the frame
};

struct ProbeLog {
  std::vector<long long> presents;  // CLOCK_MONOTONIC ns of the first presents
  std::vector<ProbeEventLine> events;
};

ProbeLog ReadProbe(const std::string& path) {
  ProbeLog log;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "present") {
      int n = 0;
      long long t = 0;
      words >> n >> t;
      log.presents.push_back(t);
    } else if (what == "event") {
      ProbeEventLine e;
      long long latency = 0, device = 0, present = 0;
      words >> e.kind >> e.code >> latency >> device >> present >> e.pixels >> e.rectangles;
      e.latencyMs = static_cast<double>(latency) / 1e6;
      e.presentMs = static_cast<double>(present) / 1e6;
      e.deviceMs = static_cast<double>(device) / 1e6;
      log.events.push_back(e);
    }
  }
  return log;
}

// Waits until the probe has recorded `count` events, at most `limit` seconds.
ProbeLog AwaitEvents(const std::string& path, std::size_t count, double limit) {
  ProbeLog log = ReadProbe(path);
  for (double waited = 0; log.events.size() < count && waited < limit; waited += 0.05) {
    Sleep(0.05);
    log = ReadProbe(path);
  }
  Sleep(0.1);
  return ReadProbe(path);
}

void Report(const char* what, const std::vector<ProbeEventLine>& events) {
  if (events.empty()) {
    std::printf("  %-26s no events recorded\n", what);
    return;
  }
  std::vector<double> latency;
  double present = 0, device = 0, pixels = 0, worstTotal = 0;
  for (const ProbeEventLine& e : events) {
    latency.push_back(e.latencyMs);
    present += e.presentMs;
    device += e.deviceMs;
    pixels += e.pixels;
    worstTotal = std::max(worstTotal, e.latencyMs + e.presentMs);
  }
  std::sort(latency.begin(), latency.end());
  double mean = 0;
  for (double v : latency) mean += v;
  mean /= static_cast<double>(latency.size());
  const double median = latency[latency.size() / 2];
  const double n = static_cast<double>(events.size());
  std::printf("  %-26s %4zu %7.3f %7.3f %7.3f %9.3f %9.3f %8.0f %7.1f%%%s\n", what, events.size(),
              mean, median, latency.back(), device / n, present / n, pixels / n,
              100 * worstTotal / kFrameMs, median < 0.5 ? "" : "   MISSED (0.5 ms)");
}

// The events from `from` on whose kind (and key code, when code >= 0) match.
std::vector<ProbeEventLine> Select(const ProbeLog& log, std::size_t from, const char* kind,
                                   int code) {
  std::vector<ProbeEventLine> chosen;
  for (std::size_t i = from; i < log.events.size(); ++i)
    if (log.events[i].kind == kind && (code < 0 || log.events[i].code == code))
      chosen.push_back(log.events[i]);
  return chosen;
}

std::vector<std::string> Repeat(const std::string& key, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), key);
}

// Steps, large steps and pointer motions at the current number of hits.
void MeasureMoves(const std::string& probe, const std::string& window, int n, int hits) {
  std::size_t from = ReadProbe(probe).events.size();
  Keys(Repeat("6", n), 25);
  Keys(Repeat("f", n), 25);
  std::vector<std::string> moves = {"xdotool"};
  for (int i = 0; i < n; ++i) {
    const std::string x = std::to_string(200 + 6 * (i % 100)), y = std::to_string(300 + 2 * i);
    moves.insert(moves.end(), {"mousemove", "--window", window, x, y, "sleep", "0.025"});
  }
  Tool(moves, 120);
  const ProbeLog log = AwaitEvents(probe, from + 3 * static_cast<std::size_t>(n), 10);
  const std::string label = " (" + std::to_string(hits) + " hits)";
  Report(("crosshair step" + label).c_str(), Select(log, from, "key", '6'));
  Report(("large step" + label).c_str(), Select(log, from, "key", 'f'));
  Report(("pointer motion" + label).c_str(), Select(log, from, "motion", -1));
}

// Marks until `total` hits; the last `measured` of them are reported.
void MeasureMarks(const std::string& probe, int hits, int total, int measured) {
  if (total - hits > measured) Keys(Repeat("m", total - hits - measured), 4);
  const std::size_t from = ReadProbe(probe).events.size();
  Keys(Repeat("m", measured), 25);
  const ProbeLog log = AwaitEvents(probe, from + static_cast<std::size_t>(measured), 10);
  const std::string label =
      "mark hits " + std::to_string(total - measured + 1) + "-" + std::to_string(total);
  Report(label.c_str(), Select(log, from, "key", 'm'));
}

void IdleAndMemory(const BenchOptions& options) {
  const double seconds = options.smoke ? 0.5 : 5;
  std::printf(
      "1. Idle cost of build/grupmark in its window, %.1f s each "
      "(goal: below 0.5 %% of one core)\n",
      seconds);
  const std::string dir = PrepareDirectory();
  const pid_t pid = Spawn({options.program}, dir, dir + "/output.log");
  const std::string window = FindWindow();
  if (window.empty()) {
    std::printf("  NOTE: the program opened no window\n");
    EndChild(pid);
    std::filesystem::remove_all(dir);
    return;
  }
  Sleep(0.5);
  const Idle title = MeasureIdle(pid, seconds);
  DriveToCommandLoop();
  const Idle loop = MeasureIdle(pid, seconds);
  const long hwm = StatusKb(pid, "VmHWM:");
  const long rss = EndChild(pid);
  std::printf("  %-34s %6.3f %% of one core (utime+stime), %6.3f %% (scheduler)\n",
              "title screen waiting for a key", title.tickPercent, title.schedPercent);
  std::printf("  %-34s %6.3f %% of one core (utime+stime), %6.3f %% (scheduler)%s\n",
              "command loop waiting", loop.tickPercent, loop.schedPercent,
              loop.schedPercent < 0.5 ? "" : "   MISSED");
  std::printf(
      "  (one core is 100 %%; a tick is %.0f ms, so utime+stime moves in steps of "
      "%.2f %% here)\n",
      1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)),
      100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds);
  std::printf(
      "4b. Peak memory: VmHWM %.1f MB at the command loop, %.1f MB at exit "
      "(goal: below 40 MB)%s\n",
      static_cast<double>(hwm) / 1024, static_cast<double>(rss) / 1024,
      rss < 40 * 1024 ? "" : "   MISSED");
  std::filesystem::remove_all(dir);
}

void ResponseAndStartup(const BenchOptions& options) {
  const int n = options.smoke ? 5 : 50;
  const std::string dir = PrepareDirectory();
  const std::string probe = dir + "/probe.log";
  const long long started = MonotonicNs();
  const pid_t pid = Spawn({options.self, "--probed-program", probe}, dir, dir + "/output.log");
  const std::string window = FindWindow();
  if (window.empty()) {
    std::printf("  NOTE: the program opened no window\n");
    EndChild(pid);
    std::filesystem::remove_all(dir);
    return;
  }
  Sleep(0.5);
  const ProbeLog title = ReadProbe(probe);
  if (!title.presents.empty())
    std::printf(
        "4. Start-up: %.1f ms from fork and exec to the title screen presented "
        "(goal: below 100 ms)%s\n",
        static_cast<double>(title.presents.front() - started) / 1e6,
        title.presents.front() - started < 100000000LL ? "" : "   MISSED");
  DriveToCommandLoop();

  std::printf(
      "2. Response: event taken from SDL's queue to the frame handed to the display "
      "(goal: below 0.5 ms; a 60 Hz frame is %.1f ms)\n",
      kFrameMs);
  std::printf("  %-26s %4s %7s %7s %7s %9s %9s %8s %8s\n", "(ms)", "n", "mean", "median", "max",
              "in device", "sending", "pixels", "worst");
  std::printf("  %-26s %4s %7s %7s %7s %9s %9s %8s %8s\n", "", "", "", "", "", "(mean)", "(mean)",
              "(mean)", "of 16.7");
  MeasureMoves(probe, window, n, 0);
  if (options.smoke) {
    MeasureMarks(probe, 0, n, n);
  } else {
    MeasureMarks(probe, 0, 64, 64);
    MeasureMoves(probe, window, n, 64);
    MeasureMarks(probe, 64, 2048, n);
    MeasureMoves(probe, window, n, 2048);
  }
  EndChild(pid);
  std::filesystem::remove_all(dir);
}

}  // namespace

void RunProbedProgram(const char* probePath) {
  LatencyProbeOpen(probePath);
  RunProgram();
  std::_Exit(0);
}

bool BenchWindow(const BenchOptions& options) {
  Display display;
  if (!StartDisplay(display)) return false;
  std::printf("Window parts on the virtual display %s (1280 x 1024, the window at scale 2)\n",
              display.name.c_str());
  IdleAndMemory(options);
  ResponseAndStartup(options);
  StopDisplay(display);
  return true;
}
