// The screen as the user sees it over the shown picture: the picture at the window's own
// resolution, the emulated screen composed over it (the inverse of the picture where the
// program draws, text on a dimmed ground) and the loupe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "picture/picture_render.h"

// True when the picture shows: one is shown and the screen is the 640 x 480 graphics screen.
bool PictureScreenShown();

// The emulated screen as the picture library composes it; the flags live until the next call.
// A text cell is dimmed where it was written, less the blanks at either end of a run of written
// cells: a row cleared with spaces leaves the picture as it was, the spaces between words stay.
picture::ScreenLayer CurrentScreenLayer();

// The whole composed screen at scale (640 x 480 times scale pixels, 0x00RRGGBB).
std::vector<std::uint32_t> ComposePictureScreen(int scale);

// What writes ComposePictureScreen(scale), as it is now, as an RGB PNG into a file opened later.
std::function<bool(FILE*)> PictureScreenPngWriter(int scale);
