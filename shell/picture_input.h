// What the user does on a picture, as the shell takes it: the keys that mean something only
// with a picture, the mouse dragging the picture, the ends of a known length and the corners of
// a rectangle, pictures dropped on the window, and the analysis of a group marked on a picture.
#pragma once

#include <cstdint>

#include "picture/picture_file.h"

// A drag of the picture by the mouse's right or middle button.
struct PictureDragRecord {
  bool on = false;
  bool moved = false;
  picture::PicturePoint grabbed;  // the view point under the mouse when the button went down
  std::int16_t x = 0, y = 0;
};
extern PictureDragRecord PictureDrag;

// + or = zoom in and - zooms out around the crosshair intersection, W shows the whole picture,
// P marks a rectangle's corners for the target's plane, K a known length, L shows or hides the
// loupe and * and / make it stronger and weaker, Backspace and Ctrl+Z take back marks one after
// another, Ctrl+Y (and Ctrl+Shift+Z) put them back, B asks for the shots' calibre, H finds the
// holes and proposes them as hits; what is refused gets the short beep. True
// when key was one of them. Only while a picture is shown.
bool DispatchPictureKey(std::uint8_t key);
// Ctrl and an arrow move the picture an eighth of the screen that way. True when scanCode was
// one of them. Only while a picture is shown.
bool DispatchPictureExtendedKey(std::uint8_t scanCode);

// The mouse over a picture, for the command loop: the crosshairs follow it; the right or the
// middle button held and moved drags the picture along, and let go without a move it marks as
// any press does. True when a point is to be marked at the mouse.
bool TrackMouseOverPicture();

// Before a mark: on a picture, a mark waits for a scale. False, with the short beep and a line
// on the prompt row, when it must wait.
bool TakePictureScaleForMark();
// After MarkHit of a hit at screen pixel (x, y): on a picture, where it lies on it.
void KeepMarkOnPicture(std::int16_t x, std::int16_t y);
// After T, and after a new target's set-up: on a picture, where the aim point lies on it.
void KeepAimOnPicture();
// Before Z: on a picture, the aim point brought into sight.
void BringAimOnPictureIntoSight();

// V, N and the run's end: the analysis of the group; on a picture from the target's plane
// (the view brought round the group when it is not all in sight), else ShowAnalysis.
void ShowGroupAnalysis();

// Takes the files dropped since the last look: each opened and shown while a target is set up
// and its group has no hits, so that a group is always measured on one picture; otherwise, or
// when it cannot be used, the short beep. The command loop looks before every key, and the
// target's set-up once its range and comments are answered.
void TakeDroppedFiles();
