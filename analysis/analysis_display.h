// The analysis drawn over the target and its text panels.
#pragma once

// With more than one hit: analyses, moves the crosshairs to the group centre, draws the
// overlay, prints the panels and waits for a key. Otherwise only the short beep.
void ShowAnalysis();
// The W/E/C panel: the crosshair's offset from the aim point.
void ShowCrosshairOffset();
// The MR to ST panel; nothing unless the group holds more than one hit.
void ShowStatsPanel();
// Rounds half away from zero into a pixel radius; 0 for a value that cannot be computed.
int RoundRadius(double pixels);
