#include "analysis/calibration.h"

#include <cstdio>
#include <string_view>

#include "common/small_files.h"
#include "platform/machine/console.h"
#include "platform/machine/graph.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/number_forms.h"
#include "platform/machine/text_file.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"

CalibrationRecord Calibration;

namespace {

const char kCalibrationFileName[] = "grupmark.msr";
// The window's scale when the box was measured, for the window of a later start.
const char kScaleFileName[] = "grupmark.scale";

}  // namespace

void ReadCalibrationFile(const char* name) {
  TextFile file;
  Assign(file, name);
  Reset(file);
  if (IOResult() != 0) return;
  // Errors stay pending: after the first failure the reads do nothing and give 0.
  Calibration.system = static_cast<MeasuringSystem>(ReadInteger(file) & 0xFF);
  ReadLn(file);
  Calibration.boxWidth = ReadReal(file);
  ReadLn(file);
  Calibration.boxHeight = ReadReal(file);
  ReadLn(file);
  Close(file);
}

std::array<std::string, 3> CalibrationFileLines(MeasuringSystem system, double width,
                                                double height) {
  return {FormatInteger(system, 0), FormatScientific(width), FormatScientific(height)};
}

std::string CalibrationFileText(MeasuringSystem system, double width, double height) {
  std::string text;
  for (const std::string& line : CalibrationFileLines(system, width, height)) text += line + "\r\n";
  return text;
}

double LengthUnitsPerRangeUnit() {
  return Calibration.system == Metric ? 1000 : 36;
}

namespace {

const char kMenuPrompt[] = "Your choice, 0 or 1: ";

void WriteMenu() {
  GotoXY(1, 1);
  WriteLn("Select a measuring system: ");
  WriteLn("  0 = Metric (millimetres, metres)");
  WriteLn("  1 = Goofy (inches, feet, yards)");
  WriteLn();
}

void AskCalibration() {
  const int maxX = ScreenGeometry.maxX, maxY = ScreenGeometry.maxY;
  const int centerX = ScreenGeometry.centerX, centerY = ScreenGeometry.centerY;
  Calibration.system = 0;
  WriteMenu();
  Calibration.system = static_cast<MeasuringSystem>(AskWholeNumber(kMenuPrompt) & 0xFF);
  ClearDevice();
  GotoXY(1, 1);
  const int x1 = (maxX - centerX) / 2, y1 = (maxY - centerY) / 2;
  const int x2 = x1 + centerX, y2 = y1 + centerY;
  Line(x1, y1, x2, y1);
  Line(x1, y2, x2, y2);
  Line(x1, y1, x1, y2);
  Line(x2, y1, x2, y2);
  Write("Please measure this box in ");
  WriteLn(Calibration.system == Metric ? "millimetres" : "inches");
  Calibration.boxWidth = AskReal("How wide is the box? ");
  Calibration.boxHeight = AskReal("How tall is the box? ");
  ClearDevice();
}

void WriteCalibrationFile() {
  TextFile file;
  Assign(file, kCalibrationFileName);
  // Replaced whole or not at all, so a failed rewrite keeps the earlier calibration; in a
  // directory that takes no new file, a writable file is rewritten in place.
  RewriteReplacingOrInPlace(file);
  IOCheck();
  for (const std::string& line :
       CalibrationFileLines(Calibration.system, Calibration.boxWidth, Calibration.boxHeight)) {
    Write(file, line);
    WriteLn(file);
    IOCheck();
  }
  Close(file);
  IOCheck();
}

// "N", "N\n" or "N\r\n" with N from 1 to kLargestDisplayScale; 0 otherwise.
int ScaleIn(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (text.empty() || text.size() > 2) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kLargestDisplayScale ? value : 0;
}

// Only in a window. The file is the window's, not part of the calibration: when it cannot be
// written, the window of a later start only loses the remembered scale.
void WriteScaleFile() {
  if (MachineConfig.displayScale <= 0) return;
  TextFile file;
  Assign(file, kScaleFileName);
  RewriteReplacing(file);
  WriteInteger(file, MachineConfig.displayScale);
  WriteLn(file);
  Close(file);
  if (IOResult() != 0) {
    std::fputs("grupmark.scale cannot be written; a later start chooses the window's scale anew.\n",
               stderr);
    std::fflush(stderr);
  }
}

}  // namespace

int ReadCalibratedScale() {
  if (!common::IsRegularFile(kCalibrationFileName)) return 0;
  std::string text;
  return common::ReadSmallFile(kScaleFileName, 7, text) ? ScaleIn(text) : 0;
}

bool ReadUsableCalibration() {
  Calibration.boxWidth = 0;
  Calibration.boxHeight = 0;
  ReadCalibrationFile(kCalibrationFileName);
  return IOResult() == 0 && Calibration.boxWidth != 0 && Calibration.boxHeight != 0;
}

void ShowMeasuringSystemMenu() {
  WriteMenu();
  Write(kMenuPrompt);
}

void UseUnitWithoutCalibration(MeasuringSystem system) {
  Calibration = CalibrationRecord{};
  Calibration.system = system;
}

void LoadOrAskCalibration() {
  Calibration.boxWidth = 0;
  Calibration.boxHeight = 0;
  ReadCalibrationFile(kCalibrationFileName);
  const bool ask = IOResult() != 0 || Calibration.boxWidth == 0 || Calibration.boxHeight == 0;
  if (ask) AskCalibration();
  WriteCalibrationFile();
  if (ask) WriteScaleFile();
  Calibration.scaleX = Calibration.boxWidth / static_cast<double>(ScreenGeometry.centerX);
  Calibration.scaleY = Calibration.boxHeight / static_cast<double>(ScreenGeometry.centerY);
}
