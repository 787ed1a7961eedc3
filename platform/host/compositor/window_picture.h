// The shown picture in the window: the view drawn once at the window's own resolution, the
// screen composed over it where it changed, the loupe, and the title naming the picture.
#pragma once

#include <SDL.h>

#include <vector>

struct PictureFrame {
  bool on = false;         // this frame is composed over the picture
  bool whole = false;      // all of the window is drawn again (a new picture or view, on or off)
  bool loupeDue = false;   // the loupe moved, came or went
  bool circleDue = false;  // the calibre's circle moved, changed its size, came or went
};

// Before a present: sets the title and, when the picture or its view changed, draws the view;
// a view drawn whole has the window composed over it as it is drawn.
PictureFrame PreparePictureFrame();
// Adds to changed the text cells written or forgotten since the last frame, which look
// different over a picture even where their pixels did not change (unless all is drawn).
void AddPictureTextChanges(bool whole, std::vector<SDL_Rect>& changed);
// Composes an area of the screen over the picture into the window surface (nothing in a frame
// whose whole window PreparePictureFrame composed).
void ComposePictureArea(const SDL_Rect& area);
// After the changed areas: draws the calibre's circle and the loupe again where they are needed
// and puts back the window where they were; the window rectangles written go to sent.
void FinishPictureFrame(const PictureFrame& frame, std::vector<SDL_Rect>& sent);
// Has a wait woken when a picture's pixels are nearly in, for LetGoOfUnreadPictureCopies.
void WatchPictureLoading();
// Lets go of the shown picture's reduced copies that its view no longer reads (the first
// frame's, once the pixels are nearly in).
void LetGoOfUnreadPictureCopies();
// Lets go of the view when the window closes.
void ForgetPictureFrame();
