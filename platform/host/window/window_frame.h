// The window's frame conversion, shared by the window's files and their tests.
#pragma once

#include <SDL.h>

// Converts one rectangle of the screen the window shows (graphics or the letterboxed text
// screen, Win.shownWidth x Win.shownHeight) into Win.surface in its format, scaled to the
// surface's size: window pixel (X, Y) shows screen pixel (X * width / surface width,
// Y * height / surface height). Returns the rectangle of the surface it wrote.
SDL_Rect ConvertScreenArea(const SDL_Rect& area);
