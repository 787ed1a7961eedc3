// Calibration of the screen with a ruler, kept in grupmark.msr.
#pragma once

#include <cstdint>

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
// file and derives the scales. A failed rewrite stops the program with the I/O error.
void LoadOrAskCalibration();
