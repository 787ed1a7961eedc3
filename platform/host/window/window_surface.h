// The window's surface and its send. On a local X server the surface is memory the server
// reads itself (MIT-SHM) and a frame goes as one request clipped to its rectangles, which costs
// the server less than SDL's request for each rectangle (V's send 0.42 against 0.52 to 0.61 ms,
// in turns with SDL's surface); elsewhere it is SDL's window surface.
#pragma once

#include <SDL.h>

// The surface of the window at its present size, made anew (the previous one is freed);
// nullptr when none can be had.
SDL_Surface* OpenWindowSurface(SDL_Window* window);
// Sends rectangles of the surface to the window, and returns when the display server has
// taken them (the surface may then be written again).
void SendWindowSurface(SDL_Window* window, const SDL_Rect* rects, int count);
// Frees the surface; with lost set, without a call to the display server.
void CloseWindowSurface(bool lost);
// Moves the host pointer to (x, y) of the window. On X it is a request without a round trip:
// with `alone` sent at once, else with the frame's send that follows.
void WarpWindowPointer(SDL_Window* window, int x, int y, bool alone);
