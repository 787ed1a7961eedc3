// Runs the whole program on the headless device in a fresh process, in a fresh directory,
// and collects what a user would find afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/headless/headless.h"
#include "tests/scratch_directory.h"

struct ProgramRun {
  int exitCode = -1;   // -1: killed by a signal
  std::string output;  // standard output
  std::string errors;  // standard error
  std::string events;  // tones and delays
  std::string dir;     // the working directory of the run
  // Removes dir once the last copy of the run is gone.
  std::shared_ptr<const ScratchDirectory> scratch;
  std::string File(const std::string& name) const;
  bool HasFile(const std::string& name) const;
};

// prepare runs in the new directory before the program starts (files to put there).
// fileSizeLimit (bytes, negative: none) caps every file the program writes, as a full disk
// would: a write past it fails with EFBIG.
ProgramRun RunScripted(HeadlessOptions options,
                       const std::function<void(const std::string& dir)>& prepare = {},
                       long heapLimit = -1, long fileSizeLimit = -1);

// What a run's process gets besides its script.
struct RunConditions {
  long heapLimit = -1;
  long fileSizeLimit = -1;
  // Run by root, the program runs as the user nobody, and the directory and all in it become
  // nobody's after prepare, so that permissions count as they do for a user.
  bool asNobody = false;
  // Runs in the child right before the program starts (descriptors, signals).
  std::function<void()> inChild;
};
ProgramRun RunScripted(HeadlessOptions options,
                       const std::function<void(const std::string& dir)>& prepare,
                       const RunConditions& conditions);

// A preparation that copies the named files of an earlier run into the new run's directory.
std::function<void(const std::string& dir)> CopiedFrom(const ProgramRun& earlier,
                                                       const std::vector<std::string>& names);

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

// A calibration file of the canonical form.
std::string CalibrationFile(int system, double width, double height);

// Script builders and what a run leaves.
inline constexpr char kGoodbye[] = "Thank you for using the Grupmark!\n";
// A range of zero at the first range prompt and the key that ends the run.
inline constexpr char kEndAtRange[] = "type \"0\" enter key 32";
HeadlessOptions WithScript(const std::string& script, Adapter adapter = Adapter::Vga);
// "ext N" for a scan code.
std::string Ext(std::uint8_t scanCode);
// A preparation that puts a canonical calibration file into the run's directory.
std::function<void(const std::string& dir)> Calibrated(int system, double width, double height);
bool EndsWith(const std::string& text, const std::string& tail);
int Count(const std::string& text, const std::string& what);
// Short beeps (440 Hz) in the run's tones.
int Beeps(const ProgramRun& run);

// Keys that move the crosshairs by (dx, dy) one pixel at a time.
std::string Moves(int dx, int dy);
// The worked example's three hits about the aim point at the screen's centre, marked from the
// keyboard, and their report at 0.5 mm a pixel, 100 metres, commented "Club match relay 2".
std::string ExampleHits();
extern const char kExampleReport[];

// The text of a 1-based row of a saved screen, read back through the glyphs ('?' for a cell
// that is no glyph in white on black); empty when the file cannot be read.
std::string ScreenRow(const std::string& pngPath, int row);

// The text of a 1-based row of colour values with cells 8 wide and cellHeight high.
std::string TextRow(const std::vector<std::uint8_t>& pixels, int width, int height, int cellHeight,
                    int row);

// Colour values of a saved screen.
struct SavedScreen {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  int At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};
SavedScreen LoadScreen(const std::string& pngPath);
