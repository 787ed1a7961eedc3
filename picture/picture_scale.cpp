/*
 * Works out how many millimetres a picture pixel stands for, and keeps the user's marks (a length,
 * a rectangle, a calibre) in a small text file beside the picture. A scale comes from a marked
 * length, a given dpi or the picture file's own resolution, and an input that fails its check
 * yields a scale whose source is None, which lets the next one be tried. Saving and loading run
 * the same validity checks, so the rules for a mark must change for both together. Saving one mark
 * reads the file first and writes all the marks back, since the file is always replaced whole.
 * Lengths are compared in millimetres but written in the unit they were given in.
 */
#include "picture/picture_scale.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/file_replacement.h"
#include "common/number_text.h"
#include "common/small_files.h"

namespace picture {

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr char kFirstLine[] = "grupmark picture scale";
constexpr std::size_t kMaxScaleFile = 4096;

double Millimetres(double length, LengthUnit unit) {
  return unit == LengthUnit::Inch ? length * kMillimetresPerInch : length;
}

// A NaN or infinite coordinate fails the distance tests, and a NaN length fails the comparison
// with 0, so neither reaches the division in ScaleFromMarkedLength.
bool ValidMarkedLength(const MarkedLength& marked) {
  const double distance = std::hypot(marked.to.x - marked.from.x, marked.to.y - marked.from.y);
  const double millimetres = Millimetres(marked.length, marked.unit);
  return std::isfinite(distance) && distance >= kMinMarkedPixels && millimetres > 0 &&
         millimetres <= kMaxMarkedMillimetres;
}

// Points are positions rather than pixel indices, so the far edges count: x may equal the width. A
// NaN coordinate fails the comparisons and is outside.
bool Inside(const Picture& picture, PicturePoint point) {
  return point.x >= 0 && point.x <= picture.width && point.y >= 0 && point.y <= picture.height;
}

bool ValidRectangle(const Picture& picture, const MarkedRectangle& r) {
  for (const PicturePoint& corner : r.corners)
    if (!Inside(picture, corner)) return false;
  const double width = Millimetres(r.width, r.unit), height = Millimetres(r.height, r.unit);
  return width > 0 && height > 0 && width <= kMaxMarkedMillimetres &&
         height <= kMaxMarkedMillimetres;
}

bool ValidCalibre(const MarkedCalibre& c) {
  return c.millimetres >= kLeastKeptCalibre && c.millimetres <= kMostKeptCalibre;
}

// At most `decimals` places, trailing zeros dropped.
std::string Rounded(double value, int decimals) {
  std::string s = common::FixedText(value, decimals);
  // Only zeros after a point may go: without this test "300" would shrink to "3". With one decimal
  // 300 goes from "300.0" to "300." to "300".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s;
}

// Splits at single spaces. Two spaces in a row give an empty word, which upsets the word counts
// LoadPictureMarks asks for; an empty line gives no words. The words point into the caller's text,
// which must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = line.find(' ', at);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    words.push_back(line.substr(at, stop - at));
    at = stop + 1;
  }
  return words;
}

// The whole word must be the number, so "12x" fails. from_chars ignores the locale but accepts
// "inf" and "nan", hence the finite test.
bool ReadNumber(std::string_view word, double& value) {
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc() && result.ptr == word.data() + word.size() &&
         std::isfinite(value);
}

bool ReadCount(std::string_view word, long long& value) {
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc() && result.ptr == word.data() + word.size() && value >= 0;
}

// write may take only part of the text or be interrupted by a signal, so it goes on from what has
// been written until nothing is left.
bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

PictureScale ScaleFromDpi(double dpi, ScaleSource source) {
  PictureScale scale;
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  // 254 dpi gives 25.4 / 254 = 0.1 mm a pixel.
  if (!(dpi > 0 && dpi < 1e6)) return scale;
  scale.source = source;
  scale.dpi = dpi;
  scale.millimetresPerPixel = kMillimetresPerInch / dpi;
  return scale;
}

PictureScale ScaleFromFile(const Picture& picture) {
  const double x = picture.dpiX, y = picture.dpiY;
  // The two resolutions may differ by half a percent of x: 300 and 301 differ by 1, within 1.5,
  // and give 300.5; 300 and 302 give no scale.
  if (!(x >= kTrustedFileDpi && y >= kTrustedFileDpi && std::fabs(x - y) <= 0.005 * x)) return {};
  return ScaleFromDpi((x + y) / 2, ScaleSource::FileResolution);
}

// The scale is the real length over the distance in pixels: 2 in marked from (0, 0) to (300, 400)
// is 50.8 mm over 500 pixels, 0.1016 mm a pixel. The dpi field is not set here, so readers must go
// by source before using it.
PictureScale ScaleFromMarkedLength(const MarkedLength& marked) {
  PictureScale scale;
  if (!ValidMarkedLength(marked)) return scale;
  const double distance = std::hypot(marked.to.x - marked.from.x, marked.to.y - marked.from.y);
  scale.source = ScaleSource::Marked;
  scale.millimetresPerPixel = Millimetres(marked.length, marked.unit) / distance;
  scale.marked = marked;
  return scale;
}

// The marked length wins over the command line, and that over the file. A marked length or dpi
// that is refused is passed over silently.
PictureScale ChooseScale(const MarkedLength* marked, double commandLineDpi,
                         const Picture& picture) {
  if (marked != nullptr) {
    const PictureScale scale = ScaleFromMarkedLength(*marked);
    if (scale.source != ScaleSource::None) return scale;
  }
  const PictureScale given = ScaleFromDpi(commandLineDpi, ScaleSource::CommandLine);
  if (given.source != ScaleSource::None) return given;
  return ScaleFromFile(picture);
}

std::string DescribeScale(const PictureScale& scale) {
  switch (scale.source) {
    case ScaleSource::FileResolution:
      return Rounded(scale.dpi, 1) + " dpi from the file";
    case ScaleSource::CommandLine:
      return "--dpi " + Rounded(scale.dpi, 1);
    case ScaleSource::Marked:
      return "marked " + Rounded(scale.marked.length, 3) +
             (scale.marked.unit == LengthUnit::Inch ? " in" : " mm");
    case ScaleSource::None:
      break;
  }
  return "no scale";
}

// The suffix follows the full name, extension included, so a.jpg and a.png keep separate marks.
std::string ScaleFilePath(const std::string& picturePath) {
  return picturePath + ".grupmark";
}

bool SavePictureMarks(const std::string& picturePath, const Picture& picture,
                      const PictureMarks& marks, std::string& reason) {
  const MarkedLength& marked = marks.length;
  // Marks with nothing set are refused as well, since LoadPictureMarks would reject a file holding
  // only the picture line.
  if ((!marks.hasLength && !marks.hasRectangle && !marks.hasCalibre) ||
      (marks.hasLength && (!ValidMarkedLength(marked) || !Inside(picture, marked.from) ||
                           !Inside(picture, marked.to)))) {
    reason = "not a usable length";
    return false;
  }
  if (marks.hasRectangle && !ValidRectangle(picture, marks.rectangle)) {
    reason = "not a usable rectangle";
    return false;
  }
  if (marks.hasCalibre && !ValidCalibre(marks.calibre)) {
    reason = "not a usable calibre";
    return false;
  }
  const auto unit = [](LengthUnit u) { return u == LengthUnit::Inch ? " in" : " mm"; };
  // Size in pixels and bytes tie the marks to this picture; LoadPictureMarks refuses them when any
  // of the three differs.
  std::string text = std::string(kFirstLine) + "\npicture " + std::to_string(picture.width) + " " +
                     std::to_string(picture.height) + " " + std::to_string(picture.fileSize) + "\n";
  if (marks.hasLength)
    text += "from " + common::ShortestText(marked.from.x) + " " +
            common::ShortestText(marked.from.y) + "\nto " + common::ShortestText(marked.to.x) +
            " " + common::ShortestText(marked.to.y) + "\nlength " +
            common::ShortestText(marked.length) + unit(marked.unit) + "\n";
  if (marks.hasRectangle) {
    const MarkedRectangle& r = marks.rectangle;
    text += "corners";
    for (const PicturePoint& corner : r.corners) {
      // Appended a piece at a time: GCC 12's -O3 takes " " + a temporary for an overlap.
      text += ' ';
      text += common::ShortestText(corner.x);
      text += ' ';
      text += common::ShortestText(corner.y);
    }
    text += "\nrectangle " + common::ShortestText(r.width) + " " + common::ShortestText(r.height) +
            unit(r.unit) + "\n";
  }
  if (marks.hasCalibre) {
    const MarkedCalibre& c = marks.calibre;
    // The calibre is held in millimetres whatever its unit, so it is turned back for the file:
    // 5.588 mm given in inches is written as 0.22 in.
    const double typed =
        c.unit == LengthUnit::Inch ? c.millimetres / kMillimetresPerInch : c.millimetres;
    text += "calibre " + common::ShortestText(typed) + unit(c.unit) + "\n";
  }
  const std::string target = ScaleFilePath(picturePath);
  // What a save killed on its way left beside the picture; another run may be saving one now.
  const std::size_t slash = target.rfind('/');
  common::RemoveLeftoverTemporaries(slash == std::string::npos ? "." : target.substr(0, slash), 60);
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the new
  // file gets mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  common::FileReplacement replacement;
  if (!common::BeginReplacement(replacement, target, 0666 & ~mask)) {
    reason = std::string("cannot be written (") + std::strerror(errno) + ")";
    return false;
  }
  bool ok = WriteAll(replacement.fd, text);
  // Taken at once, because abandoning the replacement and closing the descriptor may change errno
  // before the reason is built.
  int error = errno;
  if (!ok)
    common::AbandonReplacement(replacement);
  else if (!common::CommitReplacement(replacement))
    ok = false, error = errno;
  // The descriptor is closed here on both paths, after the commit or the abandonment.
  close(replacement.fd);
  if (!ok) {
    reason = std::string("cannot be written (") + std::strerror(error) + ")";
    return false;
  }
  common::SyncDirectoryOf(target);
  return true;
}

bool LoadPictureMarks(const std::string& picturePath, const Picture& picture, PictureMarks& marks) {
  std::string contents;
  if (!common::ReadSmallFile(ScaleFilePath(picturePath), kMaxScaleFile, contents)) return false;
  std::vector<std::string_view> text;
  std::string_view rest(contents);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return false;  // every line ends, the last one too
    text.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  // The picture line, then a length (from, to, length), a rectangle (corners, rectangle) and
  // a calibre, each optional, in that order.
  if (text.size() < 3 || text[0] != kFirstLine) return false;
  std::vector<std::vector<std::string_view>> lines;
  for (std::string_view line : text) lines.push_back(Words(line));
  // Checks the bounds first and then the exact word count, so the lines and words indexed after a
  // successful call exist.
  const auto is = [&](std::size_t at, std::string_view key, std::size_t count) {
    return at < lines.size() && lines[at].size() == count && lines[at][0] == key;
  };
  const auto readUnit = [](std::string_view word, LengthUnit& unit) {
    if (word == "mm")
      unit = LengthUnit::Millimetre;
    else if (word == "in")
      unit = LengthUnit::Inch;
    else
      return false;
    return true;
  };
  if (!is(1, "picture", 4)) return false;
  long long width = 0, height = 0, fileSize = 0;
  if (!ReadCount(lines[1][1], width) || !ReadCount(lines[1][2], height) ||
      !ReadCount(lines[1][3], fileSize))
    return false;
  if (width != picture.width || height != picture.height || fileSize != picture.fileSize)
    return false;
  // Filled in aside and copied out only at the end, so a file refused half-way leaves the caller's
  // marks as they were.
  PictureMarks found;
  // The line to be read next; each section found moves it on by its own number of lines, and an
  // absent one leaves it in place.
  std::size_t next = 2;
  if (is(next, "from", 3)) {
    if (!is(next + 1, "to", 3) || !is(next + 2, "length", 3)) return false;
    MarkedLength& length = found.length;
    if (!ReadNumber(lines[next][1], length.from.x) || !ReadNumber(lines[next][2], length.from.y) ||
        !ReadNumber(lines[next + 1][1], length.to.x) ||
        !ReadNumber(lines[next + 1][2], length.to.y) ||
        !ReadNumber(lines[next + 2][1], length.length) ||
        !readUnit(lines[next + 2][2], length.unit))
      return false;
    if (!ValidMarkedLength(length) || !Inside(picture, length.from) || !Inside(picture, length.to))
      return false;
    found.hasLength = true;
    next += 3;
  }
  // Nine words: the key and four x y pairs, corner i at words 1 + 2i and 2 + 2i, so the last
  // corner is words 7 and 8.
  if (is(next, "corners", 9)) {
    if (!is(next + 1, "rectangle", 4)) return false;
    MarkedRectangle& r = found.rectangle;
    for (int i = 0; i < 4; ++i)
      if (!ReadNumber(lines[next][1 + 2 * i], r.corners[i].x) ||
          !ReadNumber(lines[next][2 + 2 * i], r.corners[i].y))
        return false;
    if (!ReadNumber(lines[next + 1][1], r.width) || !ReadNumber(lines[next + 1][2], r.height) ||
        !readUnit(lines[next + 1][3], r.unit) || !ValidRectangle(picture, r))
      return false;
    found.hasRectangle = true;
    next += 2;
  }
  if (is(next, "calibre", 3)) {
    MarkedCalibre& c = found.calibre;
    double typed = 0;
    if (!ReadNumber(lines[next][1], typed) || !readUnit(lines[next][2], c.unit)) return false;
    // Converted before the check, as the limits on a calibre are in millimetres.
    c.millimetres = c.unit == LengthUnit::Inch ? typed * kMillimetresPerInch : typed;
    if (!ValidCalibre(c)) return false;
    found.hasCalibre = true;
    ++next;
  }
  // Every line must have been used and at least one mark found. An unknown, repeated or misplaced
  // line stops next short of the end; a file with all three marks ends at 2 + 3 + 2 + 1 = 8.
  if (next != lines.size() || next == 2) return false;
  marks = found;
  return true;
}

// Keeps a rectangle and calibre already saved for this picture. When the file cannot be loaded, or
// belongs to another picture, it is replaced by one with the length alone.
bool SaveMarkedLength(const std::string& picturePath, const Picture& picture,
                      const MarkedLength& marked, std::string& reason) {
  PictureMarks marks;
  if (!LoadPictureMarks(picturePath, picture, marks)) marks = PictureMarks{};
  marks.hasLength = true;
  marks.length = marked;
  return SavePictureMarks(picturePath, picture, marks, reason);
}

// Also false when the file is good but holds no length; marked is then left unchanged.
bool LoadMarkedLength(const std::string& picturePath, const Picture& picture,
                      MarkedLength& marked) {
  PictureMarks marks;
  if (!LoadPictureMarks(picturePath, picture, marks) || !marks.hasLength) return false;
  marked = marks.length;
  return true;
}

// The counterpart of SaveMarkedLength: the length and rectangle on file are carried over and
// checked again, and only the calibre is replaced.
bool SaveMarkedCalibre(const std::string& picturePath, const Picture& picture,
                       const MarkedCalibre& calibre, std::string& reason) {
  PictureMarks marks;
  if (!LoadPictureMarks(picturePath, picture, marks)) marks = PictureMarks{};
  marks.hasCalibre = true;
  marks.calibre = calibre;
  return SavePictureMarks(picturePath, picture, marks, reason);
}

}  // namespace picture
