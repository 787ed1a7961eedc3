// Programs in SDL2 windows on virtual X displays of their own (one each, so that neither's
// window covers the other's), driven as a user drives them and measured from outside: the
// display's own client sends the input and sees the frames, the kernel's accounting of every
// thread gives processor time and wake-ups.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"

struct DisplayClient;

constexpr int kScale = 2;  // on the 1280 x 1024 display
constexpr int kWindowWidth = 640 * kScale, kWindowHeight = 480 * kScale;

struct Screen {
  pid_t server = -1;
  std::string name;  // ":N"
  DisplayClient* client = nullptr;
};
// Starts Xvfb on a free display and connects to it; false with the reason when it cannot.
bool StartScreen(Screen& screen, std::string& reason);
void StopScreen(Screen& screen);

struct Program {
  bool floor = false;
  pid_t pid = -1;
  std::string dir;    // its working directory, made for it and removed at its end
  std::string probe;  // the latency probe's log, when it runs with the probe on
  Screen* screen = nullptr;
  long long startedNs = 0;
};
// Starts Grupmark (with the picture, when given; probed: in a child of the benchmark with the
// window's latency probe on) or the floor on the screen (with a picture, the minimal viewer
// showing it), in a fresh directory holding a calibration, with SDL's dummy audio driver.
Program StartProgram(const BenchOptions& options, Screen& screen, bool floor,
                     const std::string& picture = {}, bool probed = false);
// Waits for the program's window, raises and focuses it; false when none appeared.
bool AwaitWindow(Program& p);
struct Ending {
  double ms = 0;    // SIGTERM to the end of the process
  long peakKb = 0;  // its peak memory, from the kernel's accounting
};
// Ends the program (Grupmark: the run time's Ctrl-Break on SIGTERM) and removes its directory.
Ending EndProgram(Program& p);

// Processor time and voluntary context switches (each a wait that ended: a wake-up) of the
// process's live threads, the scheduler's nanoseconds on a processor.
struct Accounting {
  long long ns = 0;
  long long wakeups = 0;
  int threads = 0;
};
Accounting ReadAccounting(pid_t pid);
// The same, thread by thread (by thread id; threads 1 each).
std::map<int, Accounting> ReadThreads(pid_t pid);
long PeakKb(pid_t pid);

// Lets `seconds` pass, the frames drawn meanwhile read and dropped.
void Wait(Program& p, double seconds);
// Until the program has used no processor time and drawn nothing for 0.3 s (at most 60 s): the
// state a user meets after the program has caught up with what came before.
void Settle(Program& p);
// Presses and releases each key, `gapS` seconds apart.
void Type(Program& p, const std::vector<std::string>& keys, double gapS = 0.03);

// `count` inputs `gapS` seconds apart, each a key (an X keysym name, held `holdS` seconds) or,
// with key nullptr, a pointer motion of a few screen pixels: processor time per input (us), and
// for each input its response, from the input sent to the last frame drawn before the next
// (ms), and the frames drawn.
struct InputSample {
  double cpuUs = 0;
  std::vector<double> ms, frames;
};
InputSample DriveInputs(Program& p, const char* key, int count, double gapS, double holdS);

// A key pressed (and released after 40 ms) and the frames drawn in the next `windowS` seconds:
// from the key to the last of them (ms), and how many.
struct KeyResponse {
  double ms = 0;
  int frames = 0;
  long long sentNs = 0, lastFrameNs = 0;
};
KeyResponse PressKey(Program& p, const char* key, double windowS = 0.3);

// From the title screen to the range prompt; on to the command loop; after N, on to the next
// target (the range and no comments).
void DriveToRangePrompt(Program& p);
void DriveToCommandLoop(Program& p);
void DriveToNextTarget(Program& p);
// Marks `hits` hits over the middle of the target, each at its own place, and settles.
void Mark(Program& p, int hits);

// Runs a command through the shell; its standard output.
std::string Capture(const std::string& command);
bool HaveTool(const char* name);
