// The length of one picture pixel: from a known length marked on the picture (remembered in
// a small file beside it), from --dpi, or from the resolution stored in the picture file.
#pragma once

#include <string>

#include "picture/picture_file.h"

namespace picture {

enum class LengthUnit { Millimetre, Inch };
enum class ScaleSource { None, FileResolution, CommandLine, Marked };

// A known length between two points marked on the picture (oriented picture coordinates).
struct MarkedLength {
  PicturePoint from, to;
  double length = 0;  // in unit
  LengthUnit unit = LengthUnit::Millimetre;
};

struct PictureScale {
  ScaleSource source = ScaleSource::None;
  double millimetresPerPixel = 0;  // of one picture pixel; 0 without a scale
  double dpi = 0;                  // FileResolution, CommandLine
  MarkedLength marked;             // Marked
};

// The resolution stored in a file is trusted from this on; below it, files mostly carry a
// screen resolution (72, 96) that says nothing about the paper.
inline constexpr double kTrustedFileDpi = 150;
// A marked length is at least this many picture pixels long and this many millimetres at most.
inline constexpr double kMinMarkedPixels = 1;
inline constexpr double kMaxMarkedMillimetres = 100'000;

// No scale (source None) when dpi is not a positive finite number below a million.
PictureScale ScaleFromDpi(double dpi, ScaleSource source);
// The file's resolution when both axes give the same (within 0.5 %) of at least
// kTrustedFileDpi; else no scale: the view draws square pixels.
PictureScale ScaleFromFile(const Picture& picture);
// No scale when the length or the distance between the points is out of range.
PictureScale ScaleFromMarkedLength(const MarkedLength& marked);
// The first there is of: a valid marked length (may be null), --dpi (0: not given), the file.
PictureScale ChooseScale(const MarkedLength* marked, double commandLineDpi, const Picture& picture);
// A few words for the window title: "600 dpi from the file", "--dpi 300", "marked 100 mm",
// "marked 4 in", "no scale".
std::string DescribeScale(const PictureScale& scale);

// A rectangle of known size lying on the target, marked by its four corners (oriented picture
// coordinates, as shown: top-left, top-right, bottom-right, bottom-left); its width is left to
// right as shown. The target's plane is made from it (plane/).
struct MarkedRectangle {
  PicturePoint corners[4];
  double width = 0, height = 0;  // in unit
  LengthUnit unit = LengthUnit::Millimetre;
};

// The shots' calibre, as the user gave it.
struct MarkedCalibre {
  double millimetres = 0;
  LengthUnit unit = LengthUnit::Millimetre;
};
// Calibres kept beside a picture, millimetres.
inline constexpr double kLeastKeptCalibre = 2, kMostKeptCalibre = 30;

// What the file beside a picture remembers: a known length, a rectangle, or both, and the
// calibre of the shots on it.
struct PictureMarks {
  bool hasLength = false;
  MarkedLength length;
  bool hasRectangle = false;
  MarkedRectangle rectangle;
  bool hasCalibre = false;
  MarkedCalibre calibre;
};

// The file that remembers them: the picture's path with ".grupmark" appended.
std::string ScaleFilePath(const std::string& picturePath);
// Replaces that file whole (a temporary file beside it, synced, then renamed over it). False
// with a reason when there is nothing to keep, the length or rectangle is out of range (a
// point off the picture, a size not above 0 or above 100 m) or the file cannot be written.
bool SavePictureMarks(const std::string& picturePath, const Picture& picture,
                      const PictureMarks& marks, std::string& reason);
// Reads it back. False, and marks untouched, when there is none, it is not a plain file, it
// does not read as written, or it was made for a picture of another pixel size or file size.
// Whether a rectangle's corners make a plane is for plane/ to say.
bool LoadPictureMarks(const std::string& picturePath, const Picture& picture, PictureMarks& marks);

// The length alone: saving it keeps a rectangle and a calibre the file holds.
bool SaveMarkedLength(const std::string& picturePath, const Picture& picture,
                      const MarkedLength& marked, std::string& reason);
bool LoadMarkedLength(const std::string& picturePath, const Picture& picture, MarkedLength& marked);
// The calibre alone: saving it keeps what else the file holds.
bool SaveMarkedCalibre(const std::string& picturePath, const Picture& picture,
                       const MarkedCalibre& calibre, std::string& reason);

}  // namespace picture
