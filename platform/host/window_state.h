// The SDL2 window's state, shared by its files: the device, the frame and the audio.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/machine/text_render.h"

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kTextTop = (kScreenHeight - kTextPixelHeight) / 2;  // text mode is letterboxed

struct WindowState {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // the window's own, the screen scaled up
  SDL_Surface* frame = nullptr;    // the screen at its own size, in the surface's format
  int scale = 1;
  std::vector<std::uint8_t> textIndices;   // the text screen as colour indices
  std::vector<std::uint8_t> shownPixels;   // the graphics pixels in the frame
  std::vector<std::uint8_t> dirtyColumns;  // of a band of rows, while finding changes
  // What the frame holds, to convert all of it when the mode changes.
  bool shownGraphics = false;
  int shownWidth = -1, shownHeight = -1;
  bool copyAll = false;           // the window surface lost its picture or was made anew
  std::vector<SDL_Rect> changed;  // of the frame, for the next present
  std::vector<SDL_Rect> sent;     // of the window surface
  bool placePointer = false;      // a pointer placement waits for the next poll
  int placeX = 0, placeY = 0;     // in window pixels
  std::uint16_t buttons = 0;
  bool dropText = false;  // the key press just translated was made with Ctrl or left Alt
  bool videoStarted = false;
};
extern WindowState Win;

// The frame: made at the screen's size in the window surface's format (false when it cannot
// be), and shown.
bool EnsureFrame(int width, int height);
// The window's audio: opened at start (silent without a device), the tone, closed at the end.
void OpenWindowAudio();
void CloseWindowAudio();
