// H in the window: from the key to the frame that shows the holes found as proposals.
#pragma once

#include "bench/bench.h"
#include "bench/window_session.h"

// Over a 24-megapixel phone photo of a shot A4 target at 20 degrees of tilt, its plane from the
// sheet's corners remembered beside it with the calibre: H with the sheet fitted, and zoomed
// in two steps; the goal is below 300 ms.
void BenchHolesInWindow(const BenchOptions& options, Screen& screen);
