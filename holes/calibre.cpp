/*
 * Turns typed text into a calibre within the permitted range; the caller's calibre is written only
 * once both checks pass.
 */
#include "holes/calibre.h"

#include "holes/hole_finder.h"
#include "plane/sheet_size.h"

namespace holes {

bool ParseCalibre(std::string_view text, Calibre& calibre, std::string& reason) {
  Calibre read;
  std::string why;
  if (!plane::ParseLength(text, read.millimetres, read.unit, why)) {
    reason = "not a calibre: " + std::string(text) + " (say 7.62mm or .308in)";
    return false;
  }
  // Negated as a whole so that a NaN length, which fails every comparison, is refused too.
  if (!(read.millimetres >= kMinCalibre && read.millimetres <= kMaxCalibre)) {
    reason = "not a calibre: " + std::string(text) + " (2 to 30 mm)";
    return false;
  }
  calibre = read;
  return true;
}

}  // namespace holes
