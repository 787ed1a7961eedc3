// The redraw of the whole target.
#pragma once

// Clears the screen and draws every hit, the aim marker and the crosshair lines.
void RedrawTarget();
