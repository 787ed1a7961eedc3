// The analysis drawn over the target and its text panels.
#pragma once

// With more than one hit: analyses, moves the crosshairs to the group centre, draws the
// overlay, prints the panels and waits for a key. Otherwise only the short beep.
void ShowAnalysis();
// The W/E/C panel: the crosshair's offset from the aim point.
void ShowCrosshairOffset();
// The W/E/C panel of the offsets given (lengths): w to the right, e upwards, c the distance.
void ShowOffsetPanel(double w, double e, double c);
// ShowAnalysis's end, once the panel of offsets and the count are written: the overlay from
// GroupStats (its pixels, its radii through the calibration's pixel lengths), the MR to ST
// panel and the wait for a key.
void DrawAnalysisAndWait();
// The MR to ST panel; nothing unless the group holds more than one hit.
void ShowStatsPanel();
// Rounds half away from zero into a pixel radius; 0 for a value that cannot be computed.
int RoundRadius(double pixels);
