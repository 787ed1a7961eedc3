// The program in its SDL2 window on a virtual X display, driven by xdotool, beside the floor:
// a minimal SDL2 program (bench/floor/minimal_window.cpp) in the same display, run in the same
// way and interleaved with it. Idle cost and wake-ups, processor time per key and per pointer
// motion, response with the frame's send, V and N at 2048 hits, start-up and peak memory; each
// figure from repeated samples as minimum, median and maximum, beside the floor's and their
// ratio.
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
#include "picture_marking/shown_picture.h"
#include "platform/host/clock.h"
#include "platform/host/window/latency_probe.h"
#include "shell/shell.h"

namespace {

constexpr int kScale = 2;  // on the 1280 x 1024 display
constexpr int kWindowWidth = 640 * kScale, kWindowHeight = 480 * kScale;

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

// --- What the process's own accounting says ---

// Processor time and voluntary context switches (each a wait that ended, a wake-up) of pid's
// threads that are alive; the scheduler's nanoseconds on a processor.
struct Accounting {
  long long ns = 0;
  long long wakeups = 0;
  int threads = 0;
};

long StatusField(const std::string& status, const char* key) {
  const std::size_t at = status.find(key);
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(key));
}

Accounting ReadAccounting(pid_t pid) {
  Accounting a;
  std::error_code error;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(dir, error)) {
    a.ns += std::atoll(ReadFile(task.path().string() + "/schedstat").c_str());
    a.wakeups +=
        StatusField(ReadFile(task.path().string() + "/status"), "voluntary_ctxt_switches:");
    ++a.threads;
  }
  return a;
}

long PeakKb(pid_t pid) {
  return StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM:");
}

// --- Samples ---

struct Figure {
  std::vector<double> values;
  double Min() const {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
  }
  double Max() const {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  }
  double Median() const {
    if (values.empty()) return 0;
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
};

std::string Spread(const Figure& f, int decimals) {
  if (f.values.empty()) return "-";
  char text[96];
  std::snprintf(text, sizeof text, "%.*f %.*f %.*f", decimals, f.Min(), decimals, f.Median(),
                decimals, f.Max());
  return text;
}

// One figure beside the floor's, with the ratio of the medians and whether it is within
// `ratioGoal` of the floor (0: no ratio goal) and whose median is below `limit` (0: no limit;
// negative: every sample is exactly -limit). With neither, there is no goal.
void Row(const char* what, const Figure& g, const Figure& f, int decimals, double ratioGoal,
         double limit = 0) {
  const double ratio = f.Median() > 0 ? g.Median() / f.Median() : 0;
  std::string verdict;
  bool held = !g.values.empty();
  if (ratioGoal > 0) held = held && !f.values.empty() && ratio <= ratioGoal;
  if (limit > 0) held = held && g.Median() < limit;
  if (limit < 0) held = held && g.Min() == -limit && g.Max() == -limit;
  char ratioText[32] = "-";
  if (!f.values.empty() && f.Median() > 0)
    std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
  const char* goal = ratioGoal == 0 && limit == 0 ? "-" : GoalVerdict(held);
  std::printf("  %-36s %-24s %-24s %6s  %s\n", what, Spread(g, decimals).c_str(),
              Spread(f, decimals).c_str(), ratioText, goal);
}

void Header(const char* unit) {
  std::printf("  %-36s %-24s %-24s %6s  %s\n", unit, "Grupmark min med max", "floor min med max",
              "ratio", "goal");
}

// --- The display and the programs ---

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

struct Program {
  bool floor = false;
  pid_t pid = -1;
  std::string dir, probe, window;
  long long startedNs = 0;
};

// A fresh working directory with a calibration file, so the program asks only for the range.
std::string PrepareDirectory() {
  char pattern[] = "/tmp/grupmark-bench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (dir == nullptr) return {};
  std::ofstream(std::string(dir) + "/grupmark.msr", std::ios::binary)
      << "0\r\n 3.2000000000E+02\r\n 2.4000000000E+02\r\n";
  return dir;
}

// Starts Grupmark (probed: through this executable with the latency probe on) or the floor.
Program Start(const BenchOptions& options, bool floor, bool probed,
              const std::string& picture = {}) {
  Program p;
  p.floor = floor;
  p.dir = PrepareDirectory();
  if (probed) p.probe = p.dir + "/probe.log";
  std::vector<std::string> args;
  if (floor) {
    args = {options.floor, std::to_string(kWindowWidth), std::to_string(kWindowHeight)};
    if (probed) args.push_back(p.probe);
  } else if (probed) {
    args = {options.self, "--probed-program", p.probe};
    if (!picture.empty()) args.push_back(picture);
  } else {
    args = {options.program};
  }
  p.startedNs = MonotonicNs();
  p.pid = Spawn(args, p.dir, p.dir + "/output.log");
  return p;
}

// Waits for the program's window and focuses it; false when none appeared.
bool AwaitWindow(Program& p) {
  const std::string name = p.floor ? "^Floor$" : "^Grupmark";
  std::string id = Capture("timeout 20 xdotool search --sync --onlyvisible --pid " +
                           std::to_string(p.pid) + " --name '" + name + "' 2>/dev/null");
  p.window = id.substr(0, id.find('\n'));
  return !p.window.empty();
}

// Both windows cover the same part of the display: the one driven goes on top.
void Focus(const Program& p) {
  Tool({"xdotool", "windowraise", p.window}, 10);
  Tool({"xdotool", "windowfocus", "--sync", p.window}, 10);
  Sleep(0.2);
}

// Ends the program (Grupmark: the run time's Ctrl-Break on SIGTERM); how long it took to end,
// in ms, and its peak memory in KB.
struct Ending {
  double ms = 0;
  long peakKb = 0;
};

Ending End(Program& p) {
  Ending e;
  if (p.pid <= 0) return e;
  const long long sent = MonotonicNs();
  kill(p.pid, SIGTERM);
  int status = 0;
  rusage usage{};
  pid_t done = 0;
  for (int i = 0; i < 3000 && done == 0; ++i) {
    done = wait4(p.pid, &status, WNOHANG, &usage);
    if (done == 0) Sleep(0.001);
  }
  e.ms = static_cast<double>(MonotonicNs() - sent) / 1e6;
  if (done == 0) {
    kill(p.pid, SIGKILL);
    wait4(p.pid, &status, 0, &usage);
  }
  e.peakKb = usage.ru_maxrss;
  p.pid = -1;
  std::filesystem::remove_all(p.dir);
  return e;
}

void Keys(const std::vector<std::string>& keys, int delayMs = 30) {
  std::vector<std::string> args = {"xdotool", "key", "--delay", std::to_string(delayMs)};
  args.insert(args.end(), keys.begin(), keys.end());
  Tool(args, 300);
}

std::vector<std::string> Repeat(const std::string& key, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), key);
}

// n pointer motions over the window, one every `gapS` seconds.
void Motions(const Program& p, int n, double gapS) {
  std::vector<std::string> moves = {"xdotool"};
  char gap[32];
  std::snprintf(gap, sizeof gap, "%.3f", gapS);
  for (int i = 0; i < n; ++i) {
    const std::string x = std::to_string(200 + 6 * (i % 100)),
                      y = std::to_string(300 + 2 * (i % 200));
    moves.insert(moves.end(), {"mousemove", "--window", p.window, x, y, "sleep", gap});
  }
  Tool(moves, 300);
}

// From the title screen to the range prompt, and on to the command loop.
void DriveToRangePrompt() {
  Keys({"space"});
  Sleep(0.4);
}
void DriveToCommandLoop() {
  Keys({"1", "0", "0", "Return"});
  Sleep(0.3);
  Keys({"Return"});
  Sleep(0.4);
  Keys({"space"});
  Sleep(0.5);
}

// After N: the range and no comments; the target comes back without the command summary.
void DriveToNextTarget() {
  Keys({"1", "0", "0", "Return"});
  Sleep(0.3);
  Keys({"Return"});
  Sleep(0.4);
}

// A group of hits over the middle of the target, each at its own place: the pointer moves
// there and M marks at the crosshairs (which follow the pointer a poll later, so each hit is
// where the pointer was before).
void Mark(const Program& p, int hits) {
  std::vector<std::string> marks = {"xdotool"};
  for (int i = 0; i < hits; ++i) {
    const int x = 220 + (i * 37) % 211, y = 140 + (i * 53) % 199;
    marks.insert(marks.end(), {"mousemove", "--window", p.window, std::to_string(x * kScale + 1),
                               std::to_string(y * kScale + 1), "key", "--delay", "1", "m"});
  }
  Tool(marks, 300);
  Sleep(0.5);
}

// Grupmark and the floor, each with its window; false (both ended, with a note) when either
// opened none.
bool StartSideBySide(const BenchOptions& options, bool probed, Program& g, Program& f) {
  g = Start(options, false, probed);
  f = Start(options, true, probed);
  if (AwaitWindow(g) && AwaitWindow(f)) return true;
  std::printf("  NOTE: a program opened no window\n");
  End(g);
  End(f);
  return false;
}

// --- The probe's log ---

struct ProbeEvent {
  std::string kind;
  int code = 0;
  long long takenNs = 0;
};
struct ProbePresent {
  long long startNs = 0, beforeNs = 0, afterNs = 0;
  int pixels = 0, rectangles = 0;
};
struct ProbeLog {
  std::vector<ProbeEvent> events;
  std::vector<ProbePresent> presents;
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
      ProbePresent p;
      words >> n >> p.startNs >> p.beforeNs >> p.afterNs >> p.pixels >> p.rectangles;
      log.presents.push_back(p);
    } else if (what == "event") {
      ProbeEvent e;
      words >> e.kind >> e.code >> e.takenNs;
      log.events.push_back(e);
    }
  }
  return log;
}

// Waits until the probe has recorded `count` events and a frame after the last, at most
// `limit` seconds.
ProbeLog AwaitEvents(const std::string& path, std::size_t count, double limit) {
  ProbeLog log = ReadProbe(path);
  for (double waited = 0; waited < limit; waited += 0.05) {
    if (log.events.size() >= count && !log.presents.empty() &&
        log.presents.back().afterNs >= log.events.back().takenNs)
      break;
    Sleep(0.05);
    log = ReadProbe(path);
  }
  Sleep(0.1);
  return ReadProbe(path);
}

// Per event from index `from` whose kind (and key code, when code >= 0) match: from its taking
// to the first frame sent after it (ms), and the frames sent before the next input event.
struct Responses {
  Figure ms, sendMs, frames, pixels, rectangles;
  Figure programMs, findMs;  // event to the present's start; its start to the send
};
constexpr Figure Responses::*kResponseFigures[] = {
    &Responses::ms,         &Responses::sendMs,    &Responses::frames, &Responses::pixels,
    &Responses::rectangles, &Responses::programMs, &Responses::findMs};

struct LabelledResponses {
  const char* label;
  const Responses* responses;
};

// A header, then a row of one figure for each of the responses, which have no floor.
void ResponseRows(const char* unit, const std::vector<LabelledResponses>& rows,
                  Figure Responses::*figure, int decimals, double limit = 0) {
  const Figure none;
  Header(unit);
  for (const LabelledResponses& row : rows)
    Row(row.label, row.responses->*figure, none, decimals, 0, limit);
}

Responses Respond(const ProbeLog& log, std::size_t from, const char* kind, int code) {
  Responses r;
  for (std::size_t i = from; i < log.events.size(); ++i) {
    const ProbeEvent& e = log.events[i];
    if (e.kind != kind || (code >= 0 && e.code != code)) continue;
    const long long next =
        i + 1 < log.events.size() ? log.events[i + 1].takenNs : static_cast<long long>(9e18);
    int frames = 0;
    for (const ProbePresent& p : log.presents) {
      if (p.afterNs < e.takenNs || p.startNs >= next) continue;
      if (frames++ == 0) {
        r.ms.values.push_back(static_cast<double>(p.afterNs - e.takenNs) / 1e6);
        r.sendMs.values.push_back(static_cast<double>(p.afterNs - p.beforeNs) / 1e6);
        r.programMs.values.push_back(static_cast<double>(p.startNs - e.takenNs) / 1e6);
        r.findMs.values.push_back(static_cast<double>(p.beforeNs - p.startNs) / 1e6);
        r.pixels.values.push_back(p.pixels);
        r.rectangles.values.push_back(p.rectangles);
      }
    }
    r.frames.values.push_back(frames);
  }
  return r;
}

// --- The parts ---

void StartUp(const BenchOptions& options) {
  const int samples = options.smoke ? 1 : 7;
  Figure g, f;
  for (int s = 0; s < samples; ++s) {
    for (bool floor : {false, true}) {
      Program p = Start(options, floor, true);
      ProbeLog log;
      for (int i = 0; i < 400 && log.presents.empty(); ++i) {
        Sleep(0.01);
        log = ReadProbe(p.probe);
      }
      if (!log.presents.empty())
        (floor ? f : g)
            .values.push_back(static_cast<double>(log.presents.front().afterNs - p.startedNs) /
                              1e6);
      AwaitWindow(p);
      Sleep(0.2);
      End(p);
    }
  }
  std::printf(
      "1. Start-up: fork and exec to the first frame sent (Grupmark: the title screen), "
      "%d samples each\n",
      samples);
  Header("(ms)");
  Row("start-up", g, f, 1, 1.2);
}

// The idle cost of a wait over `seconds`: % of one core and wake-ups a second.
void MeasureIdle(const Program& p, double seconds, Figure& percent, Figure& wakeups, int& threads) {
  const Accounting a = ReadAccounting(p.pid);
  const long long start = MonotonicNs();
  Sleep(seconds);
  const Accounting b = ReadAccounting(p.pid);
  const double wall = static_cast<double>(MonotonicNs() - start) / 1e9;
  percent.values.push_back(100.0 * static_cast<double>(b.ns - a.ns) / 1e9 / wall);
  wakeups.values.push_back(static_cast<double>(b.wakeups - a.wakeups) / wall);
  threads = std::max(threads, b.threads);
}

// Processor time per event over n events (us), from the process's own accounting.
template <typename Drive>
void MeasureCpu(const Program& p, int n, Figure& us, Drive drive) {
  Focus(p);
  const Accounting a = ReadAccounting(p.pid);
  drive();
  Sleep(0.3);  // the last events handled
  const Accounting b = ReadAccounting(p.pid);
  us.values.push_back(static_cast<double>(b.ns - a.ns) / 1e3 / n);
}

// Idle in every wait, processor time per key and per motion, and peak memory with 2048 hits;
// Grupmark and the floor side by side in one display.
void Costs(const BenchOptions& options) {
  const int samples = options.smoke ? 1 : 7;
  const double idleS = options.smoke ? 0.3 : 2;
  const int events = options.smoke ? 10 : 200;
  const int hits = options.smoke ? 20 : 2048;
  const double gapS = 0.012;
  Program g, f;
  if (!StartSideBySide(options, false, g, f)) return;
  Figure title, range, loop, analysis, floorIdle;
  Figure titleW, rangeW, loopW, analysisW, floorW;
  int threads = 0, floorThreads = 0;
  Sleep(0.5);
  // The floor's wait is measured between Grupmark's, so both see the same machine.
  Focus(g);
  for (int s = 0; s < samples; ++s) {
    MeasureIdle(g, idleS, title, titleW, threads);
    MeasureIdle(f, idleS, floorIdle, floorW, floorThreads);
  }
  DriveToRangePrompt();
  for (int s = 0; s < samples; ++s) MeasureIdle(g, idleS, range, rangeW, threads);
  DriveToCommandLoop();
  for (int s = 0; s < samples; ++s) MeasureIdle(g, idleS, loop, loopW, threads);

  // The floor's samples are taken between Grupmark's, at each number of hits, so that both
  // see the machine as it is then.
  Figure step, large, motion, fStep, fMotion, step2048, large2048, motion2048, fStep2048,
      fMotion2048;
  auto sample = [&](Figure& gStep, Figure& gLarge, Figure& gMotion, Figure& floorStep,
                    Figure& floorMotion) {
    for (int s = 0; s < samples; ++s) {
      MeasureCpu(g, events, gStep, [&] { Keys(Repeat("6", events), 10); });
      MeasureCpu(f, events, floorStep, [&] { Keys(Repeat("6", events), 10); });
      MeasureCpu(g, events, gLarge, [&] { Keys(Repeat("f", events), 10); });
      MeasureCpu(g, events, gMotion, [&] { Motions(g, events, gapS); });
      MeasureCpu(f, events, floorMotion, [&] { Motions(f, events, gapS); });
    }
  };
  sample(step, large, motion, fStep, fMotion);
  Focus(g);
  Mark(g, hits);
  sample(step2048, large2048, motion2048, fStep2048, fMotion2048);
  Focus(g);
  Keys({"v"});
  Sleep(0.5);
  for (int s = 0; s < samples; ++s) MeasureIdle(g, idleS, analysis, analysisW, threads);
  Keys({"space"});
  Sleep(0.3);
  const long gPeak = PeakKb(g.pid), fPeak = PeakKb(f.pid);
  const Ending gEnd = End(g), fEnd = End(f);

  std::printf(
      "2. Idle, %d samples of %.1f s in each wait, SDL's dummy audio driver "
      "(goal: median below 0.02 %% of one core and 1 wake-up a second)\n",
      samples, idleS);
  Header("(% of one core)");
  Row("title screen", title, floorIdle, 4, 0, 0.02);
  Row("range prompt (line input)", range, floorIdle, 4, 0, 0.02);
  Row("command loop", loop, floorIdle, 4, 0, 0.02);
  Row("analysis shown (a key returns)", analysis, floorIdle, 4, 0, 0.02);
  Header("(wake-ups a second)");
  Row("title screen", titleW, floorW, 2, 0, 1);
  Row("range prompt (line input)", rangeW, floorW, 2, 0, 1);
  Row("command loop", loopW, floorW, 2, 0, 1);
  Row("analysis shown (a key returns)", analysisW, floorW, 2, 0, 1);
  std::printf(
      "  (wake-ups: voluntary context switches of every thread; threads at most: "
      "Grupmark %d, floor %d)\n",
      threads, floorThreads);
  std::printf("  SIGTERM to the end of the process: Grupmark %.1f ms, floor %.1f ms\n", gEnd.ms,
              fEnd.ms);

  std::printf(
      "3. Processor time per event, %d samples of %d events, one every %d ms "
      "(goal: at most 1.1 times the floor's)\n",
      samples, events, 10);
  Header("(us per event)");
  Row("crosshair step (0 hits)", step, fStep, 1, 1.1);
  Row("large step (0 hits)", large, fStep, 1, 1.1);
  Row("pointer motion (0 hits)", motion, fMotion, 1, 1.1);
  const std::string at = " (" + std::to_string(hits) + " hits)";
  Row(("crosshair step" + at).c_str(), step2048, fStep2048, 1, 1.1);
  Row(("large step" + at).c_str(), large2048, fStep2048, 1, 1.1);
  Row(("pointer motion" + at).c_str(), motion2048, fMotion2048, 1, 1.1);

  Figure gMem, fMem;
  gMem.values.push_back(static_cast<double>(gPeak > 0 ? gPeak : gEnd.peakKb) / 1024);
  fMem.values.push_back(static_cast<double>(fPeak > 0 ? fPeak : fEnd.peakKb) / 1024);
  std::printf(
      "4. Peak memory (VmHWM) after all of the above, %d hits "
      "(goal: at most 1.2 times the floor's)\n",
      hits);
  Header("(MB)");
  Row("peak memory", gMem, fMem, 1, 1.2);
}

// Response from an event taken off SDL's queue to its frame sent, the send included; V and N
// with 2048 hits.
void Responsiveness(const BenchOptions& options) {
  const int n = options.smoke ? 5 : 60;
  const int hits = options.smoke ? 20 : 2048;
  // V and N vary more from sample to sample than the rest, so they are taken more often.
  const int commands = options.smoke ? 1 : 15;
  Program g, f;
  if (!StartSideBySide(options, true, g, f)) return;
  Sleep(0.5);
  Focus(g);
  DriveToRangePrompt();
  DriveToCommandLoop();
  auto moves = [&](Program& p, Responses& key, Responses& big, Responses& motion) {
    Focus(p);
    std::size_t from = ReadProbe(p.probe).events.size();
    Keys(Repeat("6", n), 25);
    ProbeLog log = AwaitEvents(p.probe, from + n, 10);
    key = Respond(log, from, "key", p.floor ? -1 : '6');
    if (!p.floor) {
      from = log.events.size();
      Keys(Repeat("f", n), 25);
      log = AwaitEvents(p.probe, from + n, 10);
      big = Respond(log, from, "key", 'f');
    }
    from = log.events.size();
    Motions(p, n, 0.025);
    log = AwaitEvents(p.probe, from + n, 10);
    motion = Respond(log, from, "motion", -1);
  };
  Responses step, large, motion, fStep, fLarge, fMotion, step2, large2, motion2;
  moves(g, step, large, motion);
  moves(f, fStep, fLarge, fMotion);
  Focus(g);
  Mark(g, hits);
  moves(g, step2, large2, motion2);

  // V and N, each twice a frame: the analysis, and a key later the target or the next prompt.
  Responses view, back, next, prompt;
  auto take = [](Responses& into, const Responses& r) {
    for (Figure Responses::*figure : kResponseFigures)
      for (double v : (r.*figure).values) (into.*figure).values.push_back(v);
  };
  Focus(g);
  for (int c = 0; c < commands; ++c) {
    std::size_t from = ReadProbe(g.probe).events.size();
    Keys({"v"});
    Sleep(0.3);
    Keys({"space"});
    ProbeLog log = AwaitEvents(g.probe, from + 2, 5);
    Sleep(0.2);
    log = ReadProbe(g.probe);
    take(view, Respond(log, from, "key", 'v'));
    take(back, Respond(log, from, "key", ' '));
  }
  for (int c = 0; c < commands; ++c) {
    if (c > 0) Mark(g, hits);
    std::size_t from = ReadProbe(g.probe).events.size();
    Keys({"n"});
    Sleep(0.3);
    Keys({"space"});
    Sleep(0.3);
    ProbeLog log = ReadProbe(g.probe);
    take(next, Respond(log, from, "key", 'n'));
    take(prompt, Respond(log, from, "key", ' '));
    DriveToNextTarget();
  }
  End(g);
  End(f);

  std::printf(
      "5. Response: event taken from SDL's queue to its frame sent to the display, the "
      "send included, %d events each (no goal; the floor sends one row and one column of "
      "window pixels, Grupmark both crosshairs' old and new lines)\n",
      n);
  Header("(ms)");
  Row("crosshair step (0 hits)", step.ms, fStep.ms, 3, 0);
  Row("large step (0 hits)", large.ms, fStep.ms, 3, 0);
  Row("pointer motion (0 hits)", motion.ms, fMotion.ms, 3, 0);
  const std::string at = " (" + std::to_string(hits) + " hits)";
  Row(("crosshair step" + at).c_str(), step2.ms, fStep.ms, 3, 0);
  Row(("large step" + at).c_str(), large2.ms, fStep.ms, 3, 0);
  Row(("pointer motion" + at).c_str(), motion2.ms, fMotion.ms, 3, 0);
  Header("(of it, the send, ms)");
  Row("crosshair step (0 hits)", step.sendMs, fStep.sendMs, 3, 0);
  Row("pointer motion (0 hits)", motion.sendMs, fMotion.sendMs, 3, 0);

  std::printf(
      "6. V and N with %d hits, %d each: key to frame sent, the send included "
      "(goal: median below 1 ms, one frame each)\n",
      hits, commands);
  const std::vector<LabelledResponses> shown = {{"V: the analysis shown", &view},
                                                {"V, a key: the target shown again", &back},
                                                {"N: the analysis shown", &next},
                                                {"N, a key: the next range asked", &prompt}};
  ResponseRows("(ms)", shown, &Responses::ms, 3, 1);
  ResponseRows("(frames sent)", shown, &Responses::frames, 0, -1);
  ResponseRows("(of it, the program, ms)", shown, &Responses::programMs, 3);
  ResponseRows("(of it, changes found and converted, ms)", shown, &Responses::findMs, 3);
  ResponseRows("(of it, the send, ms)", shown, &Responses::sendMs, 3);
  ResponseRows("(screen pixels sent)", shown, &Responses::pixels, 0);
  ResponseRows("(rectangles sent)", shown, &Responses::rectangles, 0);
}

// Over a 24-megapixel picture: the response of steps, motions, the loupe's and a zoom step,
// the idle cost, and the peak memory against 40 MB and 4 bytes a picture pixel; shown as it
// is, then through the plane of a rectangle remembered beside it (a sheet seen at an angle).
void MeasureOverPicture(const BenchOptions& options, const std::string& picture, int width,
                        int height, const char* label);

void OverAPicture(const BenchOptions& options) {
  const int width = options.smoke ? 1500 : 6000, height = options.smoke ? 1000 : 4000;
  const std::string picture = PrepareDirectory() + "/target.jpg";
  // A target over a gradient, as a camera's JPEG.
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string circle = "circle " + std::to_string(width / 2) + "," +
                             std::to_string(height / 2) + " " + std::to_string(width / 2) + "," +
                             std::to_string(height / 2 + height / 6);
  if (!HaveTool("convert") || Tool({"convert", "-size", size, "radial-gradient:white-gray60",
                                    "-fill", "black", "-draw", circle, "-quality", "90", picture},
                                   120) != 0) {
    std::printf("7. Over a picture: NOTE: ImageMagick could not make the picture; skipped\n");
    return;
  }
  MeasureOverPicture(options, picture, width, height, "7. Over");
  // The corners of a sheet 210 x 297 mm seen at about 25 degrees, its far side 30 % shorter.
  const double w = width, h = height;
  const double corners[8] = {0.36 * w, 0.12 * h, 0.64 * w, 0.13 * h,
                             0.72 * w, 0.9 * h,  0.27 * w, 0.88 * h};
  // Appended a piece at a time: GCC 12's -O3 takes a chain of + for an overlap.
  std::string text = "grupmark picture scale\npicture ";
  text += std::to_string(width);
  text += ' ';
  text += std::to_string(height);
  text += ' ';
  text += std::to_string(std::filesystem::file_size(picture));
  text += "\ncorners";
  for (double c : corners) {
    text += ' ';
    text += std::to_string(c);
  }
  text += "\nrectangle 210 297 mm\n";
  FILE* marks = std::fopen((picture + ".grupmark").c_str(), "w");
  if (marks != nullptr) {
    std::fputs(text.c_str(), marks);
    std::fclose(marks);
    MeasureOverPicture(options, picture, width, height, "7b. Through the plane of a sheet in");
  }
  std::filesystem::remove_all(picture.substr(0, picture.rfind('/')));
}

void MeasureOverPicture(const BenchOptions& options, const std::string& picture, int width,
                        int height, const char* label) {
  const int n = options.smoke ? 5 : 60;
  const int zooms = options.smoke ? 2 : 8;
  Program g = Start(options, false, true, picture);
  if (!AwaitWindow(g)) {
    std::printf("%s a picture: NOTE: the program opened no window\n", label);
    End(g);
    return;
  }
  Sleep(1.0);
  Focus(g);
  DriveToRangePrompt();
  DriveToCommandLoop();
  std::size_t from = ReadProbe(g.probe).events.size();
  Keys(Repeat("6", n), 25);
  ProbeLog log = AwaitEvents(g.probe, from + n, 10);
  const Responses step = Respond(log, from, "key", '6');
  from = log.events.size();
  Motions(g, n, 0.025);
  log = AwaitEvents(g.probe, from + n, 10);
  const Responses motion = Respond(log, from, "motion", -1);
  Figure idle, wakeups;
  int threads = 0;
  MeasureIdle(g, options.smoke ? 0.5 : 2.0, idle, wakeups, threads);
  // Zoom steps in, then out again, one at a time: each draws the whole view anew.
  from = log.events.size();
  for (int z = 0; z < zooms; ++z) {
    Keys({"plus"});
    Sleep(0.15);
  }
  for (int z = 0; z < zooms; ++z) {
    Keys({"minus"});
    Sleep(0.15);
  }
  log = AwaitEvents(g.probe, from + 2 * zooms, 10);
  // xdotool types + as Shift and the = key: SDL's keycode is that of =.
  const Responses zoomIn = Respond(log, from, "key", '=');
  const Responses zoomOut = Respond(log, from, "key", '-');
  Keys({"l"});
  Sleep(0.3);
  from = ReadProbe(g.probe).events.size();
  Keys(Repeat("6", n), 25);
  log = AwaitEvents(g.probe, from + n, 10);
  const Responses loupeStep = Respond(log, from, "key", '6');
  from = log.events.size();
  Motions(g, n, 0.025);
  log = AwaitEvents(g.probe, from + n, 10);
  const Responses loupeMotion = Respond(log, from, "motion", -1);
  const long peak = PeakKb(g.pid);
  End(g);

  const double pixels = static_cast<double>(width) * height;
  std::printf(
      "%s a %.0f-megapixel picture (a JPEG of %d x %d): response, event to frame sent, "
      "%d events each (goal: below 0.5 ms; a zoom step below 8 ms)\n",
      label, pixels / 1e6, width, height, n);
  const std::vector<LabelledResponses> moves = {{"crosshair step", &step},
                                                {"pointer motion", &motion},
                                                {"crosshair step, the loupe on", &loupeStep},
                                                {"pointer motion, the loupe on", &loupeMotion}};
  ResponseRows("(ms)", moves, &Responses::ms, 3, 0.5);
  const Figure none;
  Row("zoom step in", zoomIn.ms, none, 1, 0, 8);
  Row("zoom step out", zoomOut.ms, none, 1, 0, 8);
  ResponseRows("(of it: the program, ms)", moves, &Responses::programMs, 3);
  ResponseRows("(composed, the loupe drawn, ms)", moves, &Responses::findMs, 3);
  ResponseRows("(the send, ms)", moves, &Responses::sendMs, 3);
  Header("(% of one core; a second)");
  Row("idle, command loop", idle, none, 4, 0, 0.02);
  Row("wake-ups, command loop", wakeups, none, 1, 0, 1);
  const double goalMb = 40 + 4 * pixels / 1e6;
  std::printf("  peak memory (VmHWM) %.1f MB (goal: below 40 MB + 4 bytes a pixel = %.1f MB)  %s\n",
              static_cast<double>(peak) / 1024, goalMb,
              GoalVerdict(static_cast<double>(peak) / 1024 < goalMb));
}

}  // namespace

void RunProbedProgram(const char* probePath, const char* picture) {
  LatencyProbeOpen(probePath);
  std::string reason;
  if (picture != nullptr && !OpenShownPicture(picture, reason)) {
    std::fprintf(stderr, "%s: %s\n", picture, reason.c_str());
    std::_Exit(2);
  }
  RunProgram();
  std::_Exit(0);
}

bool BenchWindow(const BenchOptions& options) {
  Display display;
  if (!StartDisplay(display)) return false;
  // A sound device whose callback thread runs while it is open.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::printf(
      "Window parts on the virtual display %s (1280 x 1024, the windows at scale %d); "
      "the floor: bench/floor/minimal_window.cpp\n",
      display.name.c_str(), kScale);
  if (options.responseOnly) {
    Responsiveness(options);
  } else {
    if (!options.pictureOnly) {
      StartUp(options);
      Costs(options);
      Responsiveness(options);
    }
    OverAPicture(options);
  }
  StopDisplay(display);
  return true;
}
