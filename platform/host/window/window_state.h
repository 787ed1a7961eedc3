// The SDL2 window's state, shared by its files: the device, the frame and the audio.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/text_render.h"

inline constexpr int kWindowBaseWidth = 640;
inline constexpr int kWindowBaseHeight = 480;
inline constexpr int kTextTop =
    (kWindowBaseHeight - kTextPixelHeight) / 2;  // text mode is letterboxed

// Of one column of 8 pixels in a band of 8 rows, while changes are found: the first and the
// last row (from the band's top) and pixel (from the column's left) that changed.
struct ColumnChange {
  std::uint8_t top, bottom, left, right;
};

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // the window's own: the screen scaled up, drawn into directly
  int scale = 1;
  std::vector<std::uint8_t> textIndices;    // the text screen as colour indices
  std::vector<std::uint8_t> shownPixels;    // the graphics pixels the window shows
  std::vector<ColumnChange> columnChanges;  // of a band of rows, while finding changes
  std::vector<std::size_t> openRects;       // of changed, those that end at the band above
  std::vector<std::uint32_t> rowColors;     // one screen row converted, before it is scaled
  Uint32 colors[256] = {};                  // pixel value to the surface's format
  std::uint64_t pairs[256] = {};            // pixel value to two of those side by side
  // What the window shows, to convert all of it when the mode changes.
  bool shownGraphics = false;
  int shownWidth = -1, shownHeight = -1;
  bool copyAll = false;           // the window surface lost its picture or was made anew
  std::vector<SDL_Rect> changed;  // of the screen, for the next present
  std::vector<SDL_Rect> sent;     // of the window surface
  bool placePointer = false;      // a pointer placement waits for the next frame or wait
  int placeX = 0, placeY = 0;     // in window pixels
  std::uint16_t buttons = 0;
  bool dropText = false;  // the key press just translated was made with Ctrl or left Alt
  bool videoStarted = false;
  int connection = -1;  // the display server's descriptor, waited on with the wake-up pipe
};
extern WindowState Win;

// The descriptor of the display server's connection that the window's events arrive on; -1
// when the video driver has none to wait on.
int DisplayConnection(SDL_Window* window);
// Carries out the pointer placement that waits: the host pointer goes where mouse function 4
// put the driver's; withFrame: the frame's send takes it to the server. Its motion back is read
// while that frame is sent (or, without one, at the next wake-up) and leaves the driver where
// it is.
void PlaceHostPointer(bool withFrame = false);
// Marks the whole window for the next present.
void ForgetShownFrame();
// The window's audio: opened at the first tone, closed when it has been silent a while.
void CloseWindowAudio();
// When the audio device, silent, is due to close (CLOCK_MONOTONIC ns); 0 when none is open.
long long AudioCloseDueNs();
// Closes the audio device if it is due.
void CloseIdleWindowAudio(long long nowNs);
