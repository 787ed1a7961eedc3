#include "analysis/calibration.h"

#include "platform/console.h"
#include "platform/graph.h"
#include "platform/text_file.h"
#include "shell/graphics_startup.h"
#include "shell/shell.h"

CalibrationRecord Calibration;

namespace {

const char kCalibrationFileName[] = "grupmark.msr";

void ReadCalibrationFile() {
  TextFile file;
  Assign(file, kCalibrationFileName);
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

void AskCalibration() {
  const int maxX = ScreenGeometry.maxX, maxY = ScreenGeometry.maxY;
  const int centerX = ScreenGeometry.centerX, centerY = ScreenGeometry.centerY;
  GotoXY(1, 1);
  Calibration.system = 0;
  WriteLn("Select a measuring system: ");
  WriteLn("  0 = Metric (millimetres, metres)");
  WriteLn("  1 = Goofy (inches, feet, yards)");
  WriteLn();
  Calibration.system = static_cast<MeasuringSystem>(AskWholeNumber("Your choice, 0 or 1: ") & 0xFF);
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
  // Replaced whole or not at all, so a failed rewrite keeps the earlier calibration.
  RewriteReplacing(file);
  IOCheck();
  WriteInteger(file, Calibration.system, 0);
  WriteLn(file);
  IOCheck();
  WriteScientific(file, Calibration.boxWidth);
  WriteLn(file);
  IOCheck();
  WriteScientific(file, Calibration.boxHeight);
  WriteLn(file);
  IOCheck();
  Close(file);
  IOCheck();
}

}  // namespace

void LoadOrAskCalibration() {
  Calibration.boxWidth = 0;
  Calibration.boxHeight = 0;
  ReadCalibrationFile();
  if (IOResult() != 0 || Calibration.boxWidth == 0 || Calibration.boxHeight == 0) AskCalibration();
  WriteCalibrationFile();
  Calibration.scaleX = Calibration.boxWidth / static_cast<double>(ScreenGeometry.centerX);
  Calibration.scaleY = Calibration.boxHeight / static_cast<double>(ScreenGeometry.centerY);
}
