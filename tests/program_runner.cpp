/*
 * Runs the program in a forked child, inside its own scratch directory and driven by a key script,
 * then turns what it left behind into a ProgramRun. The script helpers build strings that
 * concatenate, and the preparation helpers return functions that fill the directory before the
 * fork. The parent waits for the child before reading the captured streams and the tone log, so
 * the tests see finished files. Saved screens are read back as text by comparing pixel cells with
 * the machine's own glyphs.
 */
#include "tests/program_runner.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "analysis/calibration.h"
#include "platform/host/screenshot.h"
#include "platform/machine/glyphs.h"
#include "platform/machine/runtime.h"
#include "shell/shell.h"

// A missing file reads as an empty string, so a test that must tell the two apart needs HasFile.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string ProgramRun::File(const std::string& name) const {
  return ReadWholeFile(dir + "/" + name);
}

bool ProgramRun::HasFile(const std::string& name) const {
  return access((dir + "/" + name).c_str(), F_OK) == 0;
}

std::string CalibrationFile(int system, double width, double height) {
  return CalibrationFileText(static_cast<MeasuringSystem>(system), width, height);
}

HeadlessOptions WithScript(const std::string& script, Adapter adapter) {
  HeadlessOptions options;
  options.script = script;
  options.adapter = adapter;
  return options;
}

std::string Ext(std::uint8_t scanCode) {
  return "ext " + std::to_string(scanCode);
}

std::function<void(const std::string& dir)> Calibrated(int system, double width, double height) {
  return [=](const std::string& dir) {
    WriteWholeFile(dir + "/grupmark.msr", CalibrationFile(system, width, height));
  };
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The search resumes one character after each match's start, so overlapping matches count: "aa"
// occurs twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int Beeps(const ProgramRun& run) {
  return Count(run.events, "tone 440\n");
}

// The lambda holds a copy of the earlier run and with it a share of its scratch directory, so the
// files are still there when the new run copies them.
std::function<void(const std::string& dir)> CopiedFrom(const ProgramRun& earlier,
                                                       const std::vector<std::string>& names) {
  return [=](const std::string& dir) {
    for (const std::string& name : names)
      if (earlier.HasFile(name)) WriteWholeFile(dir + "/" + name, earlier.File(name));
  };
}

namespace {

constexpr uid_t kNobody = 65534;

// lchown changes a symbolic link itself rather than its target; a nonzero result stops the nftw
// walk.
int GiveToNobody(const char* path, const struct stat*, int, FTW*) {
  return lchown(path, kNobody, kNobody) == 0 ? 0 : 1;
}

}  // namespace

// A negative count skips its loop, so one direction per axis is typed: Moves(2, -1) gives "dde"
// between the quotes. The trailing space lets script parts be joined directly.
std::string Moves(int dx, int dy) {
  std::string keys;
  for (int i = 0; i < dx; ++i) keys += 'd';
  for (int i = 0; i < -dx; ++i) keys += 's';
  for (int i = 0; i < dy; ++i) keys += 'x';
  for (int i = 0; i < -dy; ++i) keys += 'e';
  return "type \"" + keys + "\" ";
}

// Each move starts where the last mark was made, so the hits lie at (10, -10), (16, -4) and (6, 4)
// pixels from the aim point, y downwards. The three marks use three different keys.
std::string ExampleHits() {
  return Moves(10, -10) + "key 77 " + Moves(6, 6) + "key 109 " + Moves(-10, 8) + "enter ";
}

// At 0.5 mm a pixel the x offsets 6 to 16 give the horizontal spread of 5.00, and the y offsets
// -10 to 4 the vertical spread of 7.00.
const char kExampleReport[] =
    "\r\n"
    "Club match relay 2\r\n"
    "Range: 100.00 metres.\r\n"
    "3 impacts measured in this group\r\n"
    "\r\n"
    "                           MM     MOA\r\n"
    "Ave. Windage Error:       5.00;   0.17\r\n"
    "Ave. Elevation Error:    -2.00;  -0.07\r\n"
    "Center from Aim Point:    5.39;   0.19\r\n"
    "Group Mean Radius:        3.49;   0.12\r\n"
    "Extreme Radius:           4.47;   0.15\r\n"
    "Extreme Spread:           7.28;   0.25\r\n"
    "Horizontal Spread:        5.00;   0.17\r\n"
    "Vertical Spread:          7.00;   0.24\r\n"
    "Average String Length:    6.31;   0.22\r\n"
    "Total String Length:     18.92;   N/A\r\n";

ProgramRun RunScripted(HeadlessOptions options,
                       const std::function<void(const std::string& dir)>& prepare, long heapLimit,
                       long fileSizeLimit) {
  RunConditions conditions;
  conditions.heapLimit = heapLimit;
  conditions.fileSizeLimit = fileSizeLimit;
  return RunScripted(std::move(options), prepare, conditions);
}

// The order matters: capture files, prepare, change of owner, fork, and in the child the
// redirections and limits before the program starts.
ProgramRun RunScripted(HeadlessOptions options,
                       const std::function<void(const std::string& dir)>& prepare,
                       const RunConditions& conditions) {
  const long heapLimit = conditions.heapLimit, fileSizeLimit = conditions.fileSizeLimit;
  // A user who is not root is one already.
  const bool asNobody = conditions.asNobody && geteuid() == 0;
  ProgramRun run;
  run.scratch = std::make_shared<const ScratchDirectory>();
  run.dir = run.scratch->path;
  // Made before prepare, which may take away the directory's write permission.
  for (const char* name : {"/.stdout", "/.stderr", "/.events"}) WriteWholeFile(run.dir + name, "");
  if (prepare) prepare(run.dir);
  // Comes after prepare so that the files it made change owner too; FTW_PHYS keeps the walk from
  // following links out of the directory.
  if (asNobody) nftw(run.dir.c_str(), GiveToNobody, 16, FTW_PHYS);
  options.eventLogPath = run.dir + "/.events";
  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t child = fork();
  if (child == 0) {
    ResetProgram();
    // Codes 120 to 123 tell which step of the child's set-up failed. _Exit skips the exit handlers
    // and buffers inherited from the test process.
    if (chdir(run.dir.c_str()) != 0) std::_Exit(120);
    int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) std::_Exit(121);
    dup2(out, 1);
    dup2(err, 2);
    dup2(in, 0);
    // By default SIGALRM kills the process, so a run that hangs ends after a minute with exitCode
    // -1.
    alarm(60);
    if (heapLimit >= 0) SetHeapLimit(heapLimit);
    if (fileSizeLimit >= 0) {
      // Left at its default, SIGXFSZ would kill the program at the limit; ignored, it lets the
      // write fail with EFBIG. The limit also covers the captured output, which goes to ordinary
      // files.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(122);
    }
    // Groups go first, because after setuid the process no longer has the right to change them.
    if (asNobody && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      std::_Exit(123);
    if (conditions.inChild) conditions.inChild();
    SelectHeadlessDevice(options);
    // The child must end in here; what follows is the parent's half.
    RunProgram();
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.output = ReadWholeFile(run.dir + "/.stdout");
  run.errors = ReadWholeFile(run.dir + "/.stderr");
  run.events = ReadWholeFile(run.dir + "/.events");
  return run;
}

SavedScreen LoadScreen(const std::string& pngPath) {
  SavedScreen screen;
  LoadPngIndices(pngPath, screen.width, screen.height, screen.pixels);
  return screen;
}

std::string TextRow(const std::vector<std::uint8_t>& pixels, int width, int height, int cellHeight,
                    int row) {
  const int top = (row - 1) * cellHeight;
  if (row < 1 || top + cellHeight > height) return {};
  std::string text;
  for (int col = 0; col < 80 && col * 8 + 8 <= width; ++col) {
    char found = '?';
    for (int ch = 32; ch < 256 && found == '?'; ++ch) {
      const std::uint8_t* rows = GlyphRows(cellHeight, static_cast<std::uint8_t>(ch));
      bool same = true;
      for (int y = 0; y < cellHeight && same; ++y)
        for (int x = 0; x < 8 && same; ++x) {
          // The top bit of a glyph row is its leftmost pixel; any nonzero colour counts as lit.
          const bool on = (rows[y] >> (7 - x)) & 1;
          const int value = pixels[static_cast<std::size_t>((top + y) * width + col * 8 + x)];
          same = on ? value != 0 : value == 0;
        }
      if (same) found = static_cast<char>(ch);
    }
    text.push_back(found);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ScreenRow(const std::string& pngPath, int row) {
  SavedScreen screen = LoadScreen(pngPath);
  if (screen.width == 0) return {};
  // 480 lines use 16-pixel cells, 350 and 348 use 14, and 200 uses 8. At 348 lines only 24 whole
  // rows fit, so row 25 reads as empty.
  const int cellHeight = screen.height >= 400 ? 16 : (screen.height >= 348 ? 14 : 8);
  return TextRow(screen.pixels, screen.width, screen.height, cellHeight, row);
}
