// The program's commands on a picture of the target: zoom, the loupe, undo of the last mark, a
// known length for the scale, and the picture's scale for the group's first hit.
#pragma once

#include <cstdint>

// The keys that mean something only with a picture: + or = zoom in and - zooms out around
// the crosshair intersection, K marks a known length, L shows or hides the loupe, Backspace
// and Ctrl+Z take back the last mark. True when key was one of them (and it was acted on).
bool DispatchPictureCommand(std::uint8_t key);

// Before the first hit of a group on a picture: the length of one screen pixel from the
// picture's scale and the view, in the calibration's unit. Without a scale the mark is refused:
// the short beep, and a line on the prompt row says how to give one.
bool UsePictureScale();

// Whether a picture dropped on the window is opened now: only while the group has no hits, so
// a group is always measured on one picture.
void AcceptPictureDrops(bool accepted);

// Tells the loupe where the crosshair intersection is.
void FollowIntersectionWithLoupe();

// The keys above as lines of the command summary, shown only with a picture.
void ShowPictureCommandSummary();
