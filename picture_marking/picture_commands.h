// What the program does on a picture of the target: zoom, pan, the whole picture, the loupe,
// the scale for a group's hits, dropped pictures. The shell dispatches the keys to these, and
// beeps or prompts when they refuse. Every change of the view shows the hits, the aim point and
// the marks on their way where they lie on the picture.
#pragma once

#include <string>

#include "picture/picture_view.h"

// The picture the group's hits are marked on, for the journal; set at the group's first hit on
// a picture.
struct GroupPictureRecord {
  std::string name;  // UTF-8; empty: no picture
};
extern GroupPictureRecord GroupPicture;

// One zoom step around the crosshair intersection. False, nothing changed, at the end of the
// zoom's range.
bool ZoomPicture(picture::ZoomDirection direction);
// Moves the picture by (dx, dy) screen pixels under the screen: the screen then shows what lay
// (dx, dy) from it. False when it is held at the picture's edge.
bool PanPicture(int dx, int dy);
// Moves the picture so that the view point `grabbed` lies under screen pixel (x, y): the
// picture dragged by the mouse.
void DragPicture(picture::PicturePoint grabbed, int x, int y);
// W: the whole picture fitted and centred.
void ShowWholePicture();
// Brings the aim point into sight (centred) when it is off the screen, for Z.
void BringAimIntoSight();

// Shows or hides the loupe; makes it magnify twice as much (stronger) or half as much, within
// 2 to 16 times, showing it. False at the end of the range.
void ToggleLoupe();
bool ChangeLoupeMagnification(bool stronger);
// While a known length's ends or a rectangle's corners are marked: the loupe shows whatever it
// was, and comes back as it was after.
void HoldLoupe(bool on);

// Before the first hit of a group on a picture: false without a scale, the mark to be refused
// with kNoPictureScale on the prompt row.
bool UsePictureScale();
inline constexpr char kNoPictureScale[] =
    "No scale for this picture: P marks a rectangle's corners, K a known length.";

// A dropped picture, taken when pictures are accepted: opened and shown in place of the one
// shown. False when it cannot be used, with one line on standard error that says why.
bool OpenDroppedPicture(const std::string& path);

// Tells the loupe where the crosshair intersection is.
void FollowIntersectionWithLoupe();

// The picture's keys as lines of the command summary.
void ShowPictureCommandSummary();
