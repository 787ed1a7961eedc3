// A first start on a picture: with a picture (from the command line, "Open with", or dropped
// at the first question) and no usable grupmark.msr, the screen-ruler questions are not asked;
// they stay for a start without a picture, which needs them.
#pragma once

// In place of LoadOrAskCalibration at the graphics start-up: with a usable calibration, or
// without a picture, that; with a picture and none, the unit of --unit, else the locale's
// (inches where it measures in them, else millimetres), and nothing asked or written. Without
// a picture and no calibration, a picture dropped while the measuring system is asked for
// (before its answer's first key) is opened and taken so.
void CalibrateOrStartOnPicture();
