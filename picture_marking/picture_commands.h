// What the program does on a picture of the target: zoom, the loupe, undo of the last mark,
// the picture's scale for the group's first hit, dropped pictures. The shell dispatches the
// keys to these, and beeps or prompts when they refuse.
#pragma once

#include <string>

#include "picture/picture_view.h"

// The picture the group's hits are marked on and where its scale came from, for the journal;
// set at the group's first hit on a picture.
struct GroupPictureRecord {
  std::string name;  // UTF-8; empty: no picture
  std::string scaleSource = "ruler";
};
extern GroupPictureRecord GroupPicture;

// One zoom step around the crosshair intersection. False, nothing changed, while the group has
// hits (it would change the length of a screen pixel) or at the end of the zoom's range.
bool ZoomPicture(picture::ZoomDirection direction);

// Shows or hides the loupe.
void ToggleLoupe();

// Takes back the last mark: its marker goes and the statistics are those of the group without
// it. False when the group has no hit.
bool UndoLastMark();

// Before the first hit of a group on a picture: the length of one screen pixel from the
// picture's scale and the view, in the calibration's unit. False without a scale: the mark is
// to be refused, with kNoPictureScale on the prompt row.
bool UsePictureScale();
inline constexpr char kNoPictureScale[] =
    "No scale for this picture: K marks a known length, or start with --dpi N.";

// A dropped picture, taken when pictures are accepted: opened and shown in place of the one
// shown. False when it cannot be used, with one line on standard error that says why.
bool OpenDroppedPicture(const std::string& path);

// Tells the loupe where the crosshair intersection is.
void FollowIntersectionWithLoupe();

// The picture's keys as lines of the command summary.
void ShowPictureCommandSummary();
