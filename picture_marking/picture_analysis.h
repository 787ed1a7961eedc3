// The group marked on a picture analysed on the target's plane: every figure from the hits'
// points as lengths (the group centre exact, not a whole pixel), in the calibration's unit,
// into GroupStats, so that the analysis display and the report show them in their own forms.
#pragma once

// The group centre's offset from the aim point: w to the right, e upwards, c the distance.
struct PlaneOffsets {
  double w = 0, e = 0, c = 0;
};

// With at least one hit: GroupStats' lengths from the plane; the view brought round the group
// when part of it (its extreme radius about the centre) is off the screen; GroupStats' pixels
// (centre, box, extreme pair) where they show now, and the calibration's pixel lengths those of
// a screen pixel, for the overlay's circles.
PlaneOffsets AnalysePictureGroup();

// A length of the figures: held to a millionth of the unit, so that a figure that is a half of
// the last printed decimal in lengths rounds as it does without a picture, not as the
// arithmetic's error below it goes.
double HeldLength(double length);
