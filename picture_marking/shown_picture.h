// The picture shown behind the screen in this run, opened from the command line or dropped on
// the window: one at a time, with its view, its scale and the loupe. The program changes it and
// hands what is to be drawn to the host (picture::Display).
#pragma once

#include <string>

#include "picture/picture_file.h"
#include "picture/picture_scale.h"
#include "picture/picture_view.h"

struct ShownPictureRecord {
  bool shown = false;
  std::string path;  // as it was given
  picture::Picture picture;
  picture::PictureView view;
  picture::PictureScale scale;
  bool loupe = false;
  double commandLineDpi = 0;  // --dpi, for every picture of the run; 0 when not given
};
extern ShownPictureRecord ShownPicture;

// Loads the picture, fits the view and chooses the scale: a length once marked on it, --dpi,
// or the resolution stored in the file. False with a short reason, the shown picture as it
// was. One picture is in memory at a time: the old one goes before the new one is read, and is
// read again from its file when the new one cannot be used.
bool OpenShownPicture(const std::string& path, std::string& reason);

// The picture's file name and where its scale comes from, for the window title:
// "target.jpg - 600 dpi from the file".
std::string DescribeShownPicture();

// Hands the shown picture, its view, the loupe and the description to the host; after every
// change of them.
void HandShownPictureToHost();
