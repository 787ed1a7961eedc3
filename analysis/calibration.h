// Calibration of the screen with a ruler, kept in grupmark.msr.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// 0: Metric (millimetres, metres); any other value: Goofy (inches, yards).
using MeasuringSystem = std::uint8_t;
inline constexpr MeasuringSystem Metric = 0;

struct CalibrationRecord {
  MeasuringSystem system = 0;
  double boxWidth = 0, boxHeight = 0;  // measured sides of the calibration box
  double scaleX = 0, scaleY = 0;       // length of one pixel step
};
extern CalibrationRecord Calibration;

// Reads grupmark.msr, or asks for the box's size when it is missing or unusable; rewrites the
// file and derives the scales. A failed rewrite stops the program with the I/O error. After the
// questions, in a window (MachineConfig.displayScale), the window's scale goes into
// grupmark.scale; a failure there is ignored.
void LoadOrAskCalibration();

// Reads grupmark.msr into Calibration as LoadOrAskCalibration does first; true when it holds
// a calibration that asks no question. Nothing is written.
bool ReadUsableCalibration();
// The measuring-system menu and its prompt, as the questions show them, for a wait before them.
void ShowMeasuringSystemMenu();
// For a run on a picture without a usable calibration: the unit, and no ruler (the pixel
// lengths 0). grupmark.msr is neither asked for nor written.
void UseUnitWithoutCalibration(MeasuringSystem system);

// The window's scale when the screen was calibrated, from grupmark.scale, for the window of
// this start; 0 when there is no grupmark.msr, or grupmark.scale is not a regular file holding
// one whole number from 1 to kLargestDisplayScale and a line end. Never blocks.
int ReadCalibratedScale();

// Reads system, box width and box height from the named file into Calibration, with I/O
// errors left pending: after the first failure the reads do nothing and give 0, and the file
// is still closed. A file that cannot be opened leaves the error cleared and Calibration as it
// was.
void ReadCalibrationFile(const char* name);

// The file's three lines in their canonical form, without line ends, and the whole file.
std::array<std::string, 3> CalibrationFileLines(MeasuringSystem system, double width,
                                                double height);
std::string CalibrationFileText(MeasuringSystem system, double width, double height);

// Millimetres in a metre or inches in a yard: range answers times this are lengths.
double LengthUnitsPerRangeUnit();
