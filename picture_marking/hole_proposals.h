// The shots' holes found in the picture (H), shown as proposals until they are marked as hits
// of the group or dropped, and the calibre they are found with (B, --calibre, remembered beside
// the picture).
#pragma once

#include <cstdint>
#include <string>

// What a search found, for the prompt row.
struct HoleSearchOutcome {
  int shots = 0;
  int splitHoles = 0;  // holes that hold more than one shot
  double calibre = 0;  // millimetres, as used
  bool calibreEstimated = false;
};

// Finds the holes in what the screen shows, or in the whole picture (for a rectangle's plane the
// rectangle), and shows them as proposals in place of any shown. Without a calibre the finder's
// estimate becomes the circle's until one is given. False, the proposals as they were, with a
// short reason (no scale: kNoPictureScale), when the picture cannot be searched.
bool ProposeHoles(bool wholePicture, HoleSearchOutcome& outcome, std::string& reason);

// How many proposals are shown.
int ProposalCount();
// Drops the proposal whose marker covers screen pixel (x, y) (the nearest, when several do).
// False when none does.
bool DropProposalAt(std::int16_t x, std::int16_t y);
// Adds a proposal at the picture point under screen pixel (x, y).
void AddProposalAt(std::int16_t x, std::int16_t y);
// Drops them all.
void DropProposals();
// Marks every proposal as a hit of the group, top to bottom on the target (left to right where
// they lie level), each as a mark by hand is; the recovery file follows once. Returns how many
// were marked: fewer when the hit list fills, with the short beep.
int MarkProposals();

// Sets the calibre, a length in the calibration's unit, and remembers it beside the picture.
// False when it is not one of 2 to 30 mm. A calibre that cannot be remembered is still set,
// with the reason in unsaved (else it is empty).
bool SetShotCalibre(double length, std::string& unsaved);
// The calibre as the prompt row says it: "7.62 mm", "0.308 in"; empty when not known.
std::string CalibreText(double millimetres);
