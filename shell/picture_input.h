// What the user does on a picture, as the shell takes it: the keys that mean something only
// with a picture, the two ends of a known length, and pictures dropped on the window.
#pragma once

#include <cstdint>

// + or = zoom in and - zooms out around the crosshair intersection, K marks a known length,
// L shows or hides the loupe, Backspace and Ctrl+Z take back the last mark; what is refused
// gets the short beep. True when key was one of them. Only while a picture is shown.
bool DispatchPictureKey(std::uint8_t key);

// Before a mark: on a picture, the group's first hit takes its length of a pixel from the
// picture. False, with the short beep and a line on the prompt row, when the mark must wait
// for a scale.
bool TakePictureScaleForMark();

// Takes the files dropped since the last look: each opened and shown while a target is set up
// and its group has no hits, so that a group is always measured on one picture; otherwise, or
// when it cannot be used, the short beep. The command loop looks before every key, and the
// target's set-up once its range and comments are answered.
void TakeDroppedFiles();
