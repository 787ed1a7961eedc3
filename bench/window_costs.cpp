// The program in its SDL2 window beside the floor, a minimal SDL2 program
// (bench/floor/minimal_window.cpp), each on a virtual X display of its own and driven alike:
// keys and pointer motions sent as a user's, each frame timed when the X server has drawn it,
// processor time and wake-ups from the kernel's accounting, the floor's samples taken between
// the program's. Start-up, idle in every wait and after a beep, processor time and response
// per input in bursts and one at a time, peak memory, V and N at 2048 hits, and the window over
// a picture.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench.h"
#include "bench/display_client.h"
#include "bench/figures.h"
#include "bench/holes_window_costs.h"
#include "bench/window_session.h"
#include "platform/host/clock.h"
#include "platform/host/window/latency_probe.h"
#include "shell/shell.h"

namespace {

// The options that run the build in `--compare`'s directory (its grupmark and grupmark_bench)
// as this one is run, the paths kept in program and self; without it, this build's own.
BenchOptions OtherBuild(const BenchOptions& mine, std::string& program, std::string& self) {
  BenchOptions theirs = mine;
  if (mine.compare == nullptr) return theirs;
  program = std::string(mine.compare) + "/grupmark";
  self = std::string(mine.compare) + "/grupmark_bench";
  theirs.program = program.c_str();
  theirs.self = self.c_str();
  return theirs;
}

void Append(Figure& into, const std::vector<double>& values) {
  into.values.insert(into.values.end(), values.begin(), values.end());
}

// --- Start-up ---

// From fork and exec to the first frame drawn (Grupmark: the title screen).
void StartUp(const BenchOptions& options, Screen& programScreen, Screen& floorScreen) {
  const int samples = options.smoke ? 1 : 7;
  Figure g, f;
  for (int s = 0; s < samples; ++s) {
    for (bool floor : {false, true}) {
      Screen& screen = floor ? floorScreen : programScreen;
      // The screen redrawn where the last program's window was, before this one starts.
      while (!ClientFrames(*screen.client, MonotonicNs() + 100'000'000).empty()) {
      }
      Program p = StartProgram(options, screen, floor);
      for (int i = 0; i < 100; ++i) {
        const std::vector<SeenFrame> frames =
            ClientFrames(*screen.client, MonotonicNs() + 50'000'000);
        if (frames.empty()) continue;
        (floor ? f : g)
            .values.push_back(static_cast<double>(frames.front().ns - p.startedNs) / 1e6);
        break;
      }
      AwaitWindow(p);
      EndProgram(p);
    }
  }
  std::printf(
      "1. Start-up: fork and exec to the first frame drawn (Grupmark: the title screen), "
      "%d samples each\n",
      samples);
  Header("(ms)");
  Row("start-up", g, f, 1, {.ratio = 1.2});
}

// --- Idle ---

struct IdleFigures {
  Figure percent, wakeups;
};

// The idle cost of a wait over `seconds`: % of one core and wake-ups a second.
void MeasureIdle(Program& p, double seconds, IdleFigures& into, int& threads) {
  const Accounting a = ReadAccounting(p.pid);
  const long long start = MonotonicNs();
  Wait(p, seconds);
  const Accounting b = ReadAccounting(p.pid);
  const double wall = static_cast<double>(MonotonicNs() - start) / 1e9;
  into.percent.values.push_back(100.0 * static_cast<double>(b.ns - a.ns) / 1e9 / wall);
  into.wakeups.values.push_back(static_cast<double>(b.wakeups - a.wakeups) / wall);
  threads = std::max(threads, b.threads);
}

struct BeepFigures {
  Figure lastMs;        // the key to the last wake-up or thread's end in the 5 s
  Figure percentAfter;  // of one core, 0.5 s to 5 s after the key
  Figure wakeupsAfter;  // in all, 0.5 s to 5 s after the key
  Figure percentAll;    // of one core over the 5 s
  int threads = 0;
};

// V with no hits beeps (a 10 ms tone) and redraws the target: the 5 s after it, read every
// 5 ms, thread by thread.
void MeasureAfterBeep(Program& p, BeepFigures& into) {
  constexpr double kSeconds = 5, kQuietFrom = 0.5;
  std::map<int, Accounting> last = ReadThreads(p.pid);
  const long long key = ClientKey(*p.screen->client, "v", true);
  long long lastChangeNs = key, nsAfter = 0, nsAll = 0, wakeupsAfter = 0;
  bool released = false;
  for (long long now = MonotonicNs(); now < key + static_cast<long long>(kSeconds * 1e9);
       now = MonotonicNs()) {
    if (!released && now >= key + 40'000'000) {
      ClientKey(*p.screen->client, "v", false);
      released = true;
    }
    Wait(p, 0.005);
    const long long at = MonotonicNs();
    std::map<int, Accounting> tasks = ReadThreads(p.pid);
    into.threads = std::max(into.threads, static_cast<int>(tasks.size()));
    bool changed = tasks.size() != last.size();
    for (const auto& [tid, counts] : tasks) {
      const auto before = last.find(tid);
      const Accounting old = before != last.end() ? before->second : Accounting{};
      if (before == last.end() || counts.wakeups != old.wakeups) changed = true;
      nsAll += counts.ns - old.ns;
      if (at - key >= static_cast<long long>(kQuietFrom * 1e9)) {
        nsAfter += counts.ns - old.ns;
        wakeupsAfter += counts.wakeups - old.wakeups;
      }
    }
    if (changed) lastChangeNs = at;
    last = std::move(tasks);
  }
  into.lastMs.values.push_back(static_cast<double>(lastChangeNs - key) / 1e6);
  into.percentAfter.values.push_back(100.0 * static_cast<double>(nsAfter) / 1e9 /
                                     (kSeconds - kQuietFrom));
  into.wakeupsAfter.values.push_back(static_cast<double>(wakeupsAfter));
  into.percentAll.values.push_back(100.0 * static_cast<double>(nsAll) / 1e9 / kSeconds);
}

// --- Inputs ---

struct InputFigures {
  Figure cpu, ms, frames;
};

void Add(InputFigures& into, const InputSample& s) {
  into.cpu.values.push_back(s.cpuUs);
  Append(into.ms, s.ms);
  Append(into.frames, s.frames);
}

// The inputs, in bursts (10 ms apart) and one at a time (220 ms apart, a key held 40 ms).
enum Pace { kBurst, kSingle };
enum Kind { kStep, kLarge, kMotion };
struct InputTable {
  InputFigures program[2][3], floor[2][3];  // [pace][kind]; the floor's large step is its step
};

const char* const kPaceNames[] = {"in bursts", "one at a time"};
const char* const kKindNames[] = {"crosshair step", "large step", "pointer motion"};
const char* const kKindKeys[] = {"6", "f", nullptr};

// Samples of each input, the floor's between the program's.
void MeasureInputs(const BenchOptions& options, Program& g, Program& f, InputTable& table) {
  const int samples = options.smoke ? 1 : 5;
  for (int s = 0; s < samples; ++s) {
    for (int pace : {kBurst, kSingle}) {
      const int count = pace == kBurst ? (options.smoke ? 10 : 100) : (options.smoke ? 3 : 15);
      const double gap = pace == kBurst ? 0.010 : 0.220, hold = pace == kBurst ? 0 : 0.040;
      for (int kind : {kStep, kLarge, kMotion}) {
        Add(table.program[pace][kind], DriveInputs(g, kKindKeys[kind], count, gap, hold));
        if (kind != kLarge || !f.floor)
          Add(table.floor[pace][kind], DriveInputs(f, kKindKeys[kind], count, gap, hold));
      }
    }
  }
}

// Beside the floor (its large step is its step) or, with `compared`, another build of Grupmark.
void PrintInputs(const InputTable& zero, const InputTable& many, int hits, bool compared) {
  const auto theirs = [&](int kind) { return kind == kLarge && !compared ? kStep : kind; };
  const InputTable* tables[] = {&zero, &many};
  const std::string counts[] = {" (0 hits)", " (" + std::to_string(hits) + " hits)"};
  std::printf("3. Processor time per input, %s (goal: at most 1.1 times the floor's)\n",
              "100 inputs 10 ms apart or 15 one at a time, 220 ms apart, each a sample");
  Header("(us per input)");
  for (int pace : {kBurst, kSingle})
    for (int t = 0; t < 2; ++t)
      for (int kind : {kStep, kLarge, kMotion})
        Row(std::string(kKindNames[kind]) + ", " + kPaceNames[pace] + counts[t],
            tables[t]->program[pace][kind].cpu, tables[t]->floor[pace][theirs(kind)].cpu, 1,
            {.ratio = compared ? 0 : 1.1});
  std::printf(
      "4. Response: the input sent to the last frame it drew (no goal; the floor draws "
      "one row and one column of window pixels, Grupmark both crosshairs' old and new "
      "lines)\n");
  Header("(ms)");
  for (int pace : {kBurst, kSingle})
    for (int t = 0; t < 2; ++t)
      for (int kind : {kStep, kLarge, kMotion})
        Row(std::string(kKindNames[kind]) + ", " + kPaceNames[pace] + counts[t],
            tables[t]->program[pace][kind].ms, tables[t]->floor[pace][theirs(kind)].ms, 3);
  Header("(frames drawn per input)");
  for (int t = 0; t < 2; ++t)
    for (int kind : {kStep, kLarge, kMotion})
      Row(std::string(kKindNames[kind]) + ", " + kPaceNames[kSingle] + counts[t],
          tables[t]->program[kSingle][kind].frames, tables[t]->floor[kSingle][theirs(kind)].frames,
          0);
}

// --- V and N ---

struct CommandFigures {
  Figure ms, frames;
  std::vector<KeyResponse> responses;
};

void Add(CommandFigures& into, const KeyResponse& r) {
  into.ms.values.push_back(r.ms);
  into.frames.values.push_back(r.frames);
  into.responses.push_back(r);
}

// Where a key's time went, from the latency probe's log (platform/host/window/latency_probe.h):
// to the program (the key sent to its event taken from SDL's queue), the program's work to the
// frame, the frame's changes found and converted, the send (to the X server's answer), and on
// to the frame seen here.
struct Breakdown {
  Figure toProgram, program, frame, send, seen, pixels, rectangles;
};

void BreakDown(const std::string& probe, const CommandFigures& figures, int keycode,
               Breakdown& into) {
  struct Line {
    bool present = false;
    int code = 0, pixels = 0, rectangles = 0;
    long long a = 0, b = 0, c = 0;  // event: taken; present: start, before the send, after it
  };
  std::vector<Line> lines;
  std::ifstream in(probe);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string what, kind;
    Line l;
    words >> what;
    if (what == "event") {
      words >> kind >> l.code >> l.a;
      if (kind == "key") lines.push_back(l);
    } else if (what == "present") {
      int n = 0;
      l.present = true;
      words >> n >> l.a >> l.b >> l.c >> l.pixels >> l.rectangles;
      lines.push_back(l);
    }
  }
  auto ms = [](long long from, long long to) { return static_cast<double>(to - from) / 1e6; };
  for (const KeyResponse& r : figures.responses) {
    const auto key = std::find_if(lines.begin(), lines.end(), [&](const Line& l) {
      return !l.present && l.code == keycode && l.a >= r.sentNs;
    });
    const auto frame = std::find_if(key, lines.end(), [](const Line& l) { return l.present; });
    if (key == lines.end() || frame == lines.end() || r.frames == 0) continue;
    into.toProgram.values.push_back(ms(r.sentNs, key->a));
    into.program.values.push_back(ms(key->a, frame->a));
    into.frame.values.push_back(ms(frame->a, frame->b));
    into.send.values.push_back(ms(frame->b, frame->c));
    into.seen.values.push_back(ms(frame->c, r.lastFrameNs));
    into.pixels.values.push_back(frame->pixels);
    into.rectangles.values.push_back(frame->rectangles);
  }
}

// V and N with `hits` hits, each command twice a frame: the analysis, and a key later the
// target or the next range prompt. Each is taken once the program has caught up with all
// before it (the marks' recovery file, the journal's write after the last N). With `other`,
// another build of Grupmark in the same state, the two take turns.
void MeasureCommands(const BenchOptions& options, Program& g, Program* other, int hits) {
  const int commands = options.smoke ? 1 : 15;
  std::vector<Program*> programs = {&g};
  if (other != nullptr) programs.push_back(other);
  CommandFigures view[2], back[2], next[2], prompt[2];
  for (int c = 0; c < commands; ++c) {
    for (std::size_t i = 0; i < programs.size(); ++i) {
      Settle(*programs[i]);
      Add(view[i], PressKey(*programs[i], "v"));
      Add(back[i], PressKey(*programs[i], "space"));
    }
  }
  for (int c = 0; c < commands; ++c) {
    for (std::size_t i = 0; i < programs.size(); ++i) {
      Program& p = *programs[i];
      if (c > 0) Mark(p, hits);
      Settle(p);
      Add(next[i], PressKey(p, "n"));
      Add(prompt[i], PressKey(p, "space"));
      Settle(p);
      DriveToNextTarget(p);
    }
  }
  std::printf(
      "6. V and N with %d hits, %d each: the key sent to the last frame drawn "
      "(goal: median below 1 ms, one frame each)%s\n",
      hits, commands, other != nullptr ? "; beside the other build, in turns" : "");
  const char* const what[] = {"V: the analysis shown", "V, a key: the target shown again",
                              "N: the analysis shown", "N, a key: the next range asked"};
  const CommandFigures* const figures[] = {view, back, next, prompt};
  const Figure none;
  const int theirs = other != nullptr ? 1 : -1;
  auto row = [&](int r, Figure CommandFigures::*figure, int decimals, Goal goal) {
    Row(what[r], figures[r][0].*figure, theirs < 0 ? none : figures[r][theirs].*figure, decimals,
        goal);
  };
  Header("(ms)");
  for (int r = 0; r < 4; ++r) row(r, &CommandFigures::ms, 3, {.below = 1});
  Header("(frames drawn)");
  for (int r = 0; r < 4; ++r) row(r, &CommandFigures::frames, 0, {.exactly = 1});
  if (g.probe.empty()) return;
  const int keycodes[] = {'v', ' ', 'n', ' '};
  Breakdown parts[2][4];
  for (std::size_t i = 0; i < programs.size(); ++i)
    for (int r = 0; r < 4; ++r)
      BreakDown(programs[i]->probe, figures[r][i], keycodes[r], parts[i][r]);
  const std::pair<const char*, Figure Breakdown::*> pieces[] = {
      {"(of it: to the program's event, ms)", &Breakdown::toProgram},
      {"(the program to its frame, ms)", &Breakdown::program},
      {"(the frame's changes found, converted, ms)", &Breakdown::frame},
      {"(the send, to the server's answer, ms)", &Breakdown::send},
      {"(the answer to the frame seen here, ms)", &Breakdown::seen},
      {"(screen pixels sent)", &Breakdown::pixels},
      {"(rectangles sent)", &Breakdown::rectangles}};
  for (const auto& [unit, piece] : pieces) {
    Header(unit);
    for (int r = 0; r < 4; ++r)
      Row(what[r], parts[0][r].*piece, theirs < 0 ? none : parts[theirs][r].*piece,
          unit[1] == 's' || unit[1] == 'r' ? 0 : 3);
  }
}

// --- The parts ---

// Idle in every wait and after a beep, processor time and response per input with 0 and 2048
// hits, peak memory, then V and N: Grupmark and the floor side by side.
void Session(const BenchOptions& options, Screen& programScreen, Screen& floorScreen) {
  const int samples = options.smoke ? 1 : 5;
  const double idleS = options.smoke ? 0.3 : 2;
  const int hits = options.smoke ? 20 : 2048;
  const bool compared = options.compare != nullptr;
  Program g = StartProgram(options, programScreen, false, {}, options.responseOnly);
  // The floor, or the other build of Grupmark, run as this one is.
  std::string otherPath, otherSelf;
  const BenchOptions theirs = OtherBuild(options, otherPath, otherSelf);
  Program f = StartProgram(theirs, floorScreen, !compared, {}, options.responseOnly);
  if (!AwaitWindow(g) || !AwaitWindow(f)) {
    std::printf("  NOTE: a program opened no window\n");
    EndProgram(g);
    EndProgram(f);
    return;
  }
  Settle(g);
  Settle(f);
  if (options.responseOnly || compared) {
    Program* other = compared ? &f : nullptr;
    for (Program* p : {&g, other}) {
      if (p == nullptr) continue;
      DriveToRangePrompt(*p);
      DriveToCommandLoop(*p);
    }
    if (compared && !options.responseOnly) {
      InputTable zero, many;
      MeasureInputs(options, g, f, zero);
      Mark(g, hits);
      Mark(f, hits);
      MeasureInputs(options, g, f, many);
      PrintInputs(zero, many, hits, true);
    } else {
      Mark(g, hits);
      if (compared) Mark(f, hits);
    }
    MeasureCommands(options, g, other, hits);
    EndProgram(g);
    EndProgram(f);
    return;
  }
  IdleFigures title, range, loop, analysis, floorIdle;
  int threads = 0, floorThreads = 0;
  for (int s = 0; s < samples; ++s) {
    MeasureIdle(g, idleS, title, threads);
    MeasureIdle(f, idleS, floorIdle, floorThreads);
  }
  DriveToRangePrompt(g);
  for (int s = 0; s < samples; ++s) MeasureIdle(g, idleS, range, threads);
  DriveToCommandLoop(g);
  for (int s = 0; s < samples; ++s) MeasureIdle(g, idleS, loop, threads);
  BeepFigures beep;
  for (int s = 0; s < (options.smoke ? 1 : 3); ++s) MeasureAfterBeep(g, beep);

  InputTable zero, many;
  MeasureInputs(options, g, f, zero);
  Mark(g, hits);
  MeasureInputs(options, g, f, many);
  PressKey(g, "v");
  Settle(g);
  for (int s = 0; s < samples; ++s) MeasureIdle(g, idleS, analysis, threads);
  PressKey(g, "space");
  Settle(g);
  const long gPeak = PeakKb(g.pid), fPeak = PeakKb(f.pid);
  const Ending fEnd = EndProgram(f);

  std::printf(
      "2. Idle, %d samples of %.1f s in each wait, SDL's dummy audio driver "
      "(goal: median below 0.02 %% of one core and 1 wake-up a second)\n",
      samples, idleS);
  const std::pair<const char*, const IdleFigures*> waits[] = {
      {"title screen", &title},
      {"range prompt (line input)", &range},
      {"command loop", &loop},
      {"analysis shown (a key returns)", &analysis}};
  Header("(% of one core)");
  for (const auto& [what, figures] : waits)
    Row(what, figures->percent, floorIdle.percent, 4, {.below = 0.02});
  Header("(wake-ups a second)");
  for (const auto& [what, figures] : waits)
    Row(what, figures->wakeups, floorIdle.wakeups, 2, {.below = 1});
  const Figure none;
  std::printf(
      "  After a beep (V with no hits: a 10 ms tone, the target drawn again), %zu "
      "samples of the 5 s after the key (goal: no wake-up from 0.5 s on)\n",
      beep.lastMs.values.size());
  Header("(after the key)");
  Row("last wake-up or thread's end (ms)", beep.lastMs, none, 0, {.below = 500, .every = true});
  Row("wake-ups from 0.5 s to 5 s", beep.wakeupsAfter, none, 0, {.exactly = 0});
  Row("% of one core from 0.5 s to 5 s", beep.percentAfter, none, 4, {.exactly = 0});
  Row("% of one core over the 5 s", beep.percentAll, none, 4);
  std::printf(
      "  (wake-ups: voluntary context switches of every thread; threads at most: "
      "Grupmark %d, floor %d; SIGTERM to the floor's end %.1f ms)\n",
      std::max(threads, beep.threads), floorThreads, fEnd.ms);

  PrintInputs(zero, many, hits, false);

  Figure gMem, fMem;
  gMem.values.push_back(static_cast<double>(gPeak) / 1024);
  fMem.values.push_back(static_cast<double>(fPeak > 0 ? fPeak : fEnd.peakKb) / 1024);
  std::printf(
      "5. Peak memory (VmHWM) after all of the above, %d hits "
      "(goal: at most 1.2 times the floor's)\n",
      hits);
  Header("(MB)");
  Row("peak memory", gMem, fMem, 1, {.ratio = 1.2});
  std::fflush(stdout);

  MeasureCommands(options, g, nullptr, hits);
  const Ending gEnd = EndProgram(g);
  std::printf("  SIGTERM to Grupmark's end: %.1f ms\n", gEnd.ms);
}

// Over a 24-megapixel picture: steps, motions and the loupe's, zoom steps, idle and the peak
// memory after them; motions beside the floor's, or every figure beside the other build's with
// --compare. Shown as it is, then through the plane of a rectangle remembered beside it (a sheet
// seen at an angle).
void MeasureOverPicture(const BenchOptions& options, Screen& programScreen, Screen& floorScreen,
                        const std::string& picture, int width, int height, const char* label);

// From fork and exec to the first frame drawn over the picture, and the peak memory once all
// of it is read, beside the minimal SDL2_image viewer (bench/floor/minimal_viewer.cpp) showing
// the same file, the two taking turns. Grupmark's title is text alone: a key is sent as soon as
// its window shows, and the range prompt drawn over the picture ends the wait, as for a user who
// starts it and presses a key at once. The peak is judged against the viewer's (at most 1.1
// times) with memoryGoal: a view through a plane also holds the reduced copies it reads.
void FirstFrameOfPicture(const BenchOptions& options, Screen& programScreen, Screen& floorScreen,
                         const std::string& picture, const char* label, bool memoryGoal) {
  const int samples = options.smoke ? 1 : 5;
  const bool compared = options.compare != nullptr;
  std::string otherPath, otherSelf;
  const BenchOptions theirs = OtherBuild(options, otherPath, otherSelf);
  const bool viewer = compared || access(options.viewer, X_OK) == 0;
  Figure g, f, gMem, fMem;
  for (int s = 0; s < samples; ++s) {
    for (bool floor : {false, true}) {
      if (floor && !viewer) continue;
      Screen& screen = floor ? floorScreen : programScreen;
      while (!ClientFrames(*screen.client, MonotonicNs() + 100'000'000).empty()) {
      }
      // With --compare, the other build in the viewer's place, sent its key as this one is.
      Program p = floor && compared ? StartProgram(theirs, screen, false, picture)
                                    : StartProgram(options, screen, floor, picture);
      bool keySent = floor && !compared;
      long long last = 0;
      // The last frame before 0.3 s without one.
      for (const long long limit = p.startedNs + 20'000'000'000; MonotonicNs() < limit;) {
        const std::vector<SeenFrame> frames =
            ClientFrames(*screen.client, MonotonicNs() + 20'000'000);
        if (!frames.empty()) last = frames.back().ns;
        if (!keySent && last != 0 && ClientAwaitWindow(*screen.client, p.pid, 1) != 0) {
          ClientKey(*screen.client, "Return", true);
          ClientKey(*screen.client, "Return", false);
          keySent = true;
          last = 0;
        }
        if (keySent && last != 0 && MonotonicNs() - last > 300'000'000) break;
      }
      if (last != 0)
        (floor ? f : g).values.push_back(static_cast<double>(last - p.startedNs) / 1e6);
      AwaitWindow(p);
      Settle(p);
      (floor ? fMem : gMem).values.push_back(static_cast<double>(PeakKb(p.pid)) / 1024);
      EndProgram(p);
    }
  }
  std::printf(
      "%s: fork and exec to the first frame drawn over it (Grupmark: a key at the title), "
      "%d samples each, beside %s%s\n",
      label, samples, compared ? "the other build" : "a minimal SDL2_image viewer",
      viewer ? "" : " (NOTE: not built: SDL2_image missing)");
  Header("(ms; MB)");
  Row("first frame", g, f, 1, {.below = 150});
  Row("peak memory (VmHWM)", gMem, fMem, 1, {.ratio = compared || !memoryGoal ? 0 : 1.1});
}

void OverAPicture(const BenchOptions& options, Screen& programScreen, Screen& floorScreen) {
  const int width = options.smoke ? 1500 : 6000, height = options.smoke ? 1000 : 4000;
  char pattern[] = "/tmp/grupmark-picture-XXXXXX";
  const char* dir = mkdtemp(pattern);
  const std::string picture = std::string(dir != nullptr ? dir : "/tmp") + "/target.jpg";
  // A target over a gradient, as a camera's JPEG.
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string circle = "circle " + std::to_string(width / 2) + "," +
                             std::to_string(height / 2) + " " + std::to_string(width / 2) + "," +
                             std::to_string(height / 2 + height / 6);
  if (dir == nullptr || !HaveTool("convert") ||
      std::system(("convert -size " + size + " radial-gradient:white-gray60 -fill black -draw '" +
                   circle + "' -quality 90 " + picture)
                      .c_str()) != 0) {
    std::printf("7. Over a picture: NOTE: ImageMagick could not make the picture; skipped\n");
    return;
  }
  FirstFrameOfPicture(options, programScreen, floorScreen, picture, "7. A picture as it is", true);
  MeasureOverPicture(options, programScreen, floorScreen, picture, width, height, "7. Over");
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
    FirstFrameOfPicture(options, programScreen, floorScreen, picture,
                        "7b. The picture through the plane of a sheet", false);
    MeasureOverPicture(options, programScreen, floorScreen, picture, width, height,
                       "7b. Through the plane of a sheet in");
  }
  std::error_code error;
  std::filesystem::remove_all(dir, error);
}

void MeasureOverPicture(const BenchOptions& options, Screen& programScreen, Screen& floorScreen,
                        const std::string& picture, int width, int height, const char* label) {
  const int samples = options.smoke ? 1 : 3;
  const int count = options.smoke ? 5 : 60;
  const int zooms = options.smoke ? 2 : 8;
  // With --compare, the other build over the same picture in the floor's place, every input
  // given to both in turns.
  const bool compared = options.compare != nullptr;
  std::string otherPath, otherSelf;
  const BenchOptions theirs = OtherBuild(options, otherPath, otherSelf);
  Program g = StartProgram(options, programScreen, false, picture);
  Program f = compared ? StartProgram(theirs, floorScreen, false, picture)
                       : StartProgram(options, floorScreen, true);
  if (!AwaitWindow(g) || !AwaitWindow(f)) {
    std::printf("%s a picture: NOTE: a program opened no window\n", label);
    EndProgram(g);
    EndProgram(f);
    return;
  }
  std::vector<Program*> programs = {&g};
  if (compared) programs.push_back(&f);
  for (Program* p : programs) {
    Settle(*p);
    DriveToRangePrompt(*p);
    DriveToCommandLoop(*p);
  }
  // [0] this build's, [1] the other build's (with --compare).
  InputFigures step[2], motion[2], loupeStep[2], loupeMotion[2], floorMotion;
  CommandFigures zoomIn[2], zoomOut[2];
  IdleFigures idle[2];
  const auto inputs = [&](InputFigures* steps, InputFigures* motions) {
    for (int s = 0; s < samples; ++s) {
      for (std::size_t k = 0; k < programs.size(); ++k) {
        Add(steps[k], DriveInputs(*programs[k], "6", count, 0.025, 0));
        Add(motions[k], DriveInputs(*programs[k], nullptr, count, 0.025, 0));
      }
      if (!compared) Add(floorMotion, DriveInputs(f, nullptr, count, 0.025, 0));
    }
  };
  inputs(step, motion);
  int threads = 0;
  for (std::size_t k = 0; k < programs.size(); ++k)
    MeasureIdle(*programs[k], options.smoke ? 0.5 : 2.0, idle[k], threads);
  // Zoom steps in, then out again, one at a time: each draws the whole view anew.
  for (const auto& [key, into] : {std::pair{"plus", zoomIn}, std::pair{"minus", zoomOut}}) {
    for (int z = 0; z < zooms; ++z) {
      for (std::size_t k = 0; k < programs.size(); ++k) {
        Add(into[k], PressKey(*programs[k], key, 0.2));
        Settle(*programs[k]);
      }
    }
  }
  for (Program* p : programs) {
    Type(*p, {"l"});
    Settle(*p);
  }
  inputs(loupeStep, loupeMotion);
  Figure peak[2];
  for (std::size_t k = 0; k < programs.size(); ++k)
    peak[k].values.push_back(static_cast<double>(PeakKb(programs[k]->pid)) / 1024);
  EndProgram(g);
  EndProgram(f);

  const double pixels = static_cast<double>(width) * height;
  std::printf(
      "%s a %.0f-megapixel picture (a JPEG of %d x %d), %d inputs 25 ms apart, "
      "%d samples (figures only, beside %s)\n",
      label, pixels / 1e6, width, height, count, samples,
      compared ? "the other build's" : "the floor's motion without a picture");
  const Figure none;
  // The other build's figure, or the floor's for a motion.
  const auto theirsOf = [&](const Figure& other, const Figure& floor) {
    return compared ? other : floor;
  };
  Header("(response, ms)");
  Row("crosshair step", step[0].ms, theirsOf(step[1].ms, none), 3);
  Row("pointer motion", motion[0].ms, theirsOf(motion[1].ms, floorMotion.ms), 3);
  Row("crosshair step, the loupe on", loupeStep[0].ms, theirsOf(loupeStep[1].ms, none), 3);
  Row("pointer motion, the loupe on", loupeMotion[0].ms,
      theirsOf(loupeMotion[1].ms, floorMotion.ms), 3);
  Row("zoom step in", zoomIn[0].ms, theirsOf(zoomIn[1].ms, none), 1);
  Row("zoom step out", zoomOut[0].ms, theirsOf(zoomOut[1].ms, none), 1);
  Header("(processor time, us per input)");
  Row("crosshair step", step[0].cpu, theirsOf(step[1].cpu, none), 1);
  Row("pointer motion", motion[0].cpu, theirsOf(motion[1].cpu, floorMotion.cpu), 1);
  Row("crosshair step, the loupe on", loupeStep[0].cpu, theirsOf(loupeStep[1].cpu, none), 1);
  Row("pointer motion, the loupe on", loupeMotion[0].cpu,
      theirsOf(loupeMotion[1].cpu, floorMotion.cpu), 1);
  Header("(% of one core; a second)");
  Row("idle, command loop", idle[0].percent, theirsOf(idle[1].percent, none), 4, {.below = 0.02});
  Row("wake-ups, command loop", idle[0].wakeups, theirsOf(idle[1].wakeups, none), 1, {.below = 1});
  // Judged against the viewer's at the first frame; this is the peak after every step above.
  Header("(MB)");
  Row("peak memory after all of it (VmHWM)", peak[0], theirsOf(peak[1], none), 1);
}

}  // namespace

bool BenchWindow(const BenchOptions& options) {
  Screen programScreen, floorScreen;
  std::string reason;
  if (!StartScreen(programScreen, reason) || !StartScreen(floorScreen, reason)) {
    std::printf("  NOTE: %s\n", reason.c_str());
    StopScreen(programScreen);
    return false;
  }
  // A sound device whose callback thread runs while it is open.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::printf(
      "Window parts on the virtual displays %s (Grupmark) and %s (%s), 1280 x 1024, the windows "
      "at scale %d\n",
      programScreen.name.c_str(), floorScreen.name.c_str(),
      options.compare != nullptr ? "the other build" : "the floor: bench/floor/minimal_window.cpp",
      kScale);
  std::fflush(stdout);
  // Beside another build: the keyboard session and the window over a picture, as chosen.
  const bool compared = options.compare != nullptr;
  if (options.responseOnly) {
    Session(options, programScreen, floorScreen);
  } else {
    if (!options.pictureOnly) {
      if (!compared) StartUp(options, programScreen, floorScreen);
      std::fflush(stdout);
      Session(options, programScreen, floorScreen);
      std::fflush(stdout);
    }
    if (!options.windowOnly) {
      OverAPicture(options, programScreen, floorScreen);
      std::fflush(stdout);
      if (!compared) BenchHolesInWindow(options, programScreen);
    }
  }
  std::fflush(stdout);
  StopScreen(programScreen);
  StopScreen(floorScreen);
  return true;
}

void RunProbedProgram(const char* probePath) {
  LatencyProbeOpen(probePath);
  RunProgram();
  std::_Exit(0);
}
