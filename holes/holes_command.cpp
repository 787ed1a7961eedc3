/*
 * Turns a command line into a search of one or more pictures and prints the shots found as text,
 * JSON, CSV or journal rows. RunHoles has ParseOptions fill one Options, then takes each picture
 * in turn through loading, ChoosePlane, FindHoles and PrintPicture. A picture that fails at one of
 * these steps gets a line on the error stream and the loop goes on with the next. Lengths stay in
 * millimetres until PrintPicture converts them to the chosen unit. Output gathers in one string,
 * which is written and emptied after each picture that was searched.
 */
#include "holes/holes_command.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "common/journal_columns.h"
#include "common/number_text.h"
#include "holes/calibre.h"
#include "holes/hole_finder.h"
#include "picture/picture_file.h"
#include "picture/picture_scale.h"
#include "plane/plane_choice.h"
#include "plane/sheet_size.h"
#include "plane/target_plane.h"

namespace holes {

namespace {

constexpr double kMillimetresPerInch = 25.4;

constexpr char kUsage[] =
    "usage: grupmark holes PICTURE... [--dpi N | --dpi X,Y] [--sheet WxH] [--calibre D]\n"
    "                      [--unit mm|in] [--json | --csv | --tsv --distance D]\n"
    "Finds the shots' holes in pictures of targets and prints each shot's centre on the\n"
    "target (x to the right, y up, from the sheet's or the picture's centre), the shots its\n"
    "hole holds and a confidence from 0 to 1.\n"
    "  --dpi N, --dpi X,Y  the picture's resolution, when the file gives none\n"
    "  --sheet WxH         find the sheet of this size the target is printed on and measure\n"
    "                      in its plane, whatever the camera's tilt: 210x297mm, 8.5x11in,\n"
    "                      a4, letter, a3, a5, legal\n"
    "  --calibre D         the holes' diameter: 7.62mm, .308in (else the one kept beside\n"
    "                      the picture, else estimated)\n"
    "  --unit mm|in        the unit of the output (else the sheet's, else millimetres)\n"
    "  --json, --csv       JSON (one object a picture, a line each) or CSV instead of text\n"
    "  --tsv --distance D  rows that grupmark stats reads, one group a picture, at the\n"
    "                      distance D (100m, 100yd)\n";

// The last of --json, --csv and --tsv on the command line wins, as each simply overwrites the one
// before.
enum class Output { Text, Json, Csv, Tsv };

// What the command line gave. A resolution, calibre or distance of 0 means not given, which works
// because the values taken must be above 0; the sheet and the unit have no such value to spare and
// carry a flag instead.
struct Options {
  std::vector<std::string> pictures;
  double dpiX = 0, dpiY = 0;
  bool hasSheet = false;
  plane::SheetSize sheet;
  Calibre calibre;
  bool hasUnit = false;
  picture::LengthUnit unit = picture::LengthUnit::Millimetre;
  Output output = Output::Text;
  double distance = 0;  // in distanceUnit
  bool yards = false;
};

// The whole text must be one number above 0 and below a million. Trailing characters fail since
// parsing must end at the text's end, and the comparisons also turn away "inf" and "nan", which
// from_chars would accept.
bool ReadPositive(std::string_view text, double& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && value > 0 &&
         value < 1e6;
}

bool ParseDpi(std::string_view text, Options& options) {
  return plane::ParseResolution(text, options.dpiX, options.dpiY);
}

// Takes the unit off the end and reads what is left, with blanks allowed before and after the
// unit: "100 yd" gives 100 and yards. A bare number fails, and so does "100mm", because taking off
// one m leaves "100m", which is no number.
bool ParseDistance(std::string_view text, Options& options) {
  std::string t(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.size() > 2 && t.compare(t.size() - 2, 2, "yd") == 0) {
    options.yards = true;
    t.resize(t.size() - 2);
  } else if (t.size() > 1 && t.back() == 'm') {
    t.pop_back();
  } else {
    return false;
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return ReadPositive(t, options.distance);
}

// The options, or false with the line to print.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error,
                  bool& help) {
  help = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Fetches an option's value from either form, "--dpi=600" or "--dpi 600". In the second form
    // it moves the loop's index on, so the value is not read again as an argument of its own.
    const auto value = [&](std::string& v) {
      const std::size_t equals = arg.find('=');
      if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        v = arg.substr(equals + 1);
        return true;
      }
      if (i + 1 >= args.size()) return false;
      // The next argument is taken whatever it looks like: in "--dpi --json" the value is
      // "--json", and it is then refused as a resolution.
      v = args[++i];
      return true;
    };
    // Without an equals sign find gives npos and the name is the whole argument. The switches
    // below compare arg rather than name, so "--json=x" ends as an unknown option.
    const std::string name = arg.substr(0, arg.find('='));
    std::string v, reason;
    const bool takesValue = name == "--dpi" || name == "--sheet" || name == "--calibre" ||
                            name == "--unit" || name == "--distance";
    if (takesValue && !value(v)) {
      error = name + " needs a value";
      return false;
    }
    // Help ends the parsing at once, before the checks for a picture and a distance, so it works
    // alone. A wrong option ahead of it is still reported first.
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    } else if (arg == "--json") {
      options.output = Output::Json;
    } else if (arg == "--csv") {
      options.output = Output::Csv;
    } else if (arg == "--tsv") {
      options.output = Output::Tsv;
    } else if (name == "--dpi") {
      if (!ParseDpi(v, options)) {
        error = "--dpi needs a resolution above 0: --dpi 600 or --dpi 600,300";
        return false;
      }
    } else if (name == "--sheet") {
      if (!plane::ParseSheetSize(v, options.sheet, reason)) {
        error = reason;
        return false;
      }
      options.hasSheet = true;
    } else if (name == "--calibre") {
      if (!ParseCalibre(v, options.calibre, reason)) {
        error = reason;
        return false;
      }
    } else if (name == "--unit") {
      if (v == "mm" || v == "in") {
        options.hasUnit = true;
        options.unit = v == "in" ? picture::LengthUnit::Inch : picture::LengthUnit::Millimetre;
      } else {
        error = "--unit is mm or in";
        return false;
      }
    } else if (name == "--distance") {
      if (!ParseDistance(v, options)) {
        error = "--distance needs a distance and its unit: 100m or 100yd";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" does not come here but counts as a picture's path. A file whose name begins
      // with a dash has to be given as "./-name".
      error = "unknown option " + arg;
      return false;
    } else {
      options.pictures.push_back(arg);
    }
  }
  if (options.pictures.empty()) {
    error = "no picture given";
    return false;
  }
  // Checked after the loop so that --distance may stand before or after --tsv. With the other
  // outputs a distance is read but not used.
  if (options.output == Output::Tsv && options.distance == 0) {
    error = "--tsv needs --distance (say --distance 100m)";
    return false;
  }
  return true;
}

// The plane of one picture and a few words on where it came from; the calibre remembered beside
// it (B in the window), or 0.
bool ChoosePlane(const std::string& path, const picture::Picture& picture, const Options& options,
                 plane::TargetPlane& chosen, std::string& description, double& calibre,
                 std::string& reason) {
  picture::PictureMarks marks;
  const bool remembered = picture::LoadPictureMarks(path, picture, marks);
  // Set before the plane is chosen, since the remembered calibre is of use whichever source the
  // plane comes from.
  calibre = remembered && marks.hasCalibre ? marks.calibre.millimetres : 0;
  plane::PlaneOptions given;
  // Points into options, so options must outlive the call; null means that no sheet was asked for.
  given.sheet = options.hasSheet ? &options.sheet : nullptr;
  given.dpiX = options.dpiX;
  given.dpiY = options.dpiY;
  const plane::PlaneChoice choice =
      plane::ChoosePlane(picture, remembered ? &marks : nullptr, given);
  // Tested before the source: a problem with the sheet fails the picture even if the choice names
  // another source, so nobody gets measurements from a scale they did not ask for.
  if (!choice.sheetProblem.empty()) {
    reason = choice.sheetProblem;
    return false;
  }
  if (choice.source == plane::PlaneSource::None) {
    reason = "no scale (give --dpi N, or --sheet WxH for a photo of a sheet)";
    return false;
  }
  chosen = choice.plane;
  description = choice.description;
  return true;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that the bytes of UTF-8 text from 0x80 up are not negative and do not fall under
  // the control character test; they pass through unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A CSV field, quoted when it must be.
std::string CsvField(std::string_view text) {
  if (text.find_first_of("\",\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  // A quote inside the field is doubled, so a"b comes out as "a""b".
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// A text field of the journal's rows: quoted as the journal quotes, tabs and line ends blank.
std::string TsvField(std::string_view text) {
  std::string out = "\"";
  for (char c : text)
    out += c == '"' ? std::string("\"\"")
                    : std::string(1, c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
  return out + "\"";
}

// The journal's columns that the rows fill.
std::string TsvHeader() {
  using common::JournalColumn;
  std::string header;
  // This order must match the fields of a row in PrintPicture's Tsv case; a column added or moved
  // here has to change there too, or values land under the wrong heading.
  for (JournalColumn column :
       {JournalColumn::Group, JournalColumn::Distance, JournalColumn::AimX, JournalColumn::AimY,
        JournalColumn::PointX, JournalColumn::PointY, JournalColumn::Hit, JournalColumn::UnitLength,
        JournalColumn::UnitDistance, JournalColumn::Picture, JournalColumn::Calibre})
    header += std::string(common::JournalColumnName(column)) + "\t";
  // The last column's tab becomes the line's end, so no empty column follows.
  header.back() = '\n';
  return header;
}

// Appends one picture's result to out and writes nothing itself; RunHoles does the writing and
// sees its failures.
void PrintPicture(const Options& options, const std::string& path, const std::string& plane,
                  const HoleReport& report, int group, bool several, std::string& out) {
  const bool inches = options.unit == picture::LengthUnit::Inch;
  const double per = inches ? kMillimetresPerInch : 1;
  // An inch is the larger unit and gets one decimal more: the last digit is 0.0001 in, about
  // 0.0025 mm, against 0.001 mm.
  const int decimals = inches ? 4 : 3;
  const char* unit = inches ? "in" : "mm";
  // Every length printed goes through here, the calibre included: 7.62 mm is divided by 25.4 to
  // give 0.3 in.
  const auto length = [&](double mm) { return common::FixedText(mm / per, decimals); };
  switch (options.output) {
    case Output::Json: {
      out += "{";
      // The path is named only when several pictures were given on the command line, even if just
      // one of them could be searched.
      if (several) out += "\"picture\": " + JsonString(path) + ", ";
      out += "\"unit\": \"" + std::string(unit) + "\", \"plane\": " + JsonString(plane) +
             ", \"holes\": [";
      for (std::size_t i = 0; i < report.shots.size(); ++i) {
        const FoundShot& s = report.shots[i];
        out += std::string(i ? ", " : "") + "{\"x\": " + length(s.centre.x) +
               ", \"y\": " + length(s.centre.y) + ", \"shots\": " + std::to_string(s.shots) +
               ", \"confidence\": " + common::FixedText(s.confidence, 2) + "}";
      }
      out += "]}\n";
      break;
    }
    case Output::Csv:
      // One row a shot, in the order of the heading that RunHoles puts first. A picture without
      // shots adds no row.
      for (const FoundShot& s : report.shots)
        out += CsvField(path) + "," + std::to_string(s.hole) + "," + length(s.centre.x) + "," +
               length(s.centre.y) + "," + unit + "," + std::to_string(s.shots) + "," +
               common::FixedText(s.confidence, 2) + "\n";
      break;
    case Output::Tsv: {
      const std::string distance = common::ShortestText(options.distance);
      const std::string calibre = length(report.calibre);
      // Counts the shots through the whole picture from 1, not within a hole, so two shots of one
      // split hole get different numbers.
      int hit = 0;
      // The two zeros are the aim: the point aimed at is taken to be the origin of the plane.
      for (const FoundShot& s : report.shots)
        out += std::to_string(group) + "\t" + distance + "\t0\t0\t" + length(s.centre.x) + "\t" +
               length(s.centre.y) + "\t" + std::to_string(++hit) + "\t" + unit + "\t" +
               (options.yards ? "yd" : "m") + "\t" + TsvField(path) + "\t" + calibre + "\n";
      break;
    }
    case Output::Text: {
      out += path + ": " + plane + "; calibre " + length(report.calibre) + " " + unit +
             (report.calibreEstimated ? " (estimated)" : "") + "; " +
             std::to_string(report.shots.size()) + " shots in " + std::to_string(report.holes) +
             (report.holes == 1 ? " hole" : " holes");
      if (report.splitHoles > 0) out += " (" + std::to_string(report.splitHoles) + " split)";
      out += "\n";
      if (report.shots.empty()) break;
      // Right-aligns by adding blanks in front. Text wider than its column is kept whole and
      // pushes the rest of its line to the right.
      const auto pad = [](std::string s, std::size_t width) {
        return std::string(s.size() < width ? width - s.size() : 0, ' ') + s;
      };
      out += pad("hole", 6) + pad(std::string("x ") + unit, 12) +
             pad(std::string("y ") + unit, 12) + pad("shots", 7) + pad("confidence", 12) + "\n";
      for (const FoundShot& s : report.shots)
        out += pad(std::to_string(s.hole), 6) + pad(length(s.centre.x), 12) +
               pad(length(s.centre.y), 12) + pad(std::to_string(s.shots), 7) +
               pad(common::FixedText(s.confidence, 2), 12) + "\n";
      break;
    }
  }
}

}  // namespace

int RunHoles(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  Options options;
  std::string error;
  bool help = false;
  if (!ParseOptions(args, options, error, help)) {
    // A line, and the whole usage only to someone who gave nothing at all.
    std::fprintf(err, "grupmark holes: %s\n%s", error.c_str(), args.empty() ? kUsage : "");
    return 2;
  }
  if (help) {
    std::fputs(kUsage, out);
    return std::fflush(out) == 0 ? 0 : 1;
  }
  // An explicit --unit wins; otherwise the output follows the unit in which the sheet's size was
  // given.
  if (!options.hasUnit && options.hasSheet) options.unit = options.sheet.unit;
  int status = 0;
  std::string text;
  // The heading waits in text and goes out with the first picture searched, or after the loop when
  // none could be, so it appears exactly once.
  if (options.output == Output::Csv) text = "picture,hole,x,y,unit,shots,confidence\n";
  if (options.output == Output::Tsv) text = TsvHeader();
  int group = 0;
  for (const std::string& path : options.pictures) {
    picture::Picture picture;
    std::string reason, description;
    plane::TargetPlane plane;
    HoleSearch search;
    double remembered = 0;
    HoleReport report;
    // The plane is chosen only for a picture that loaded, and reason holds the words of whichever
    // step failed.
    const bool usable = picture::LoadPicture(path, picture, reason) &&
                        ChoosePlane(path, picture, options, plane, description, remembered, reason);
    // The command line's calibre goes before the remembered one. If both are 0, the finder
    // estimates it.
    search.calibre = options.calibre.millimetres > 0 ? options.calibre.millimetres : remembered;
    if (!usable || !FindHoles(picture, plane, search, report, reason)) {
      std::fprintf(err, "grupmark holes: %s: %s\n", path.c_str(), reason.c_str());
      status = 2;
      continue;
    }
    // The text output marks an estimate itself. The other forms have no field for it, so it is
    // said on the error stream, in millimetres whatever --unit says.
    if (report.calibreEstimated && options.output != Output::Text)
      std::fprintf(err, "grupmark holes: %s: calibre estimated as %s mm\n", path.c_str(),
                   common::FixedText(report.calibre, 2).c_str());
    // The group goes up only for pictures that were searched: if the second of three fails, the
    // rows carry groups 1 and 2.
    PrintPicture(options, path, description, report, ++group, options.pictures.size() > 1, text);
    // A failed write ends the run at once with 1, even if an earlier picture had already set the
    // status to 2.
    if (std::fputs(text.c_str(), out) < 0) return 1;
    text.clear();
  }
  if (!text.empty() && std::fputs(text.c_str(), out) < 0) return 1;
  // Output may still sit in the stream's buffer, so a full disk can first show here; without this
  // check the command would report success.
  if (std::fflush(out) != 0) return 1;
  return status;
}

int RunHolesCommand(int argc, char** argv) {
  return RunHoles(std::vector<std::string>(argv, argv + argc), stdout, stderr);
}

}  // namespace holes
