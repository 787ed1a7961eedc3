// The command line, read with getopt_long.
#include "command_line/command_line.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "plane/plane_choice.h"

#ifndef GRUPMARK_VERSION
#error "GRUPMARK_VERSION is set by the build"
#endif

namespace {

// Option codes above every character, so that none of them is a short option.
enum OptionCode { kHelp = 256, kVersion, kScale, kDpi, kSheet, kCalibre, kUnit };

// With a null flag pointer, getopt_long returns the last field as the code. The entry of zeros
// ends the table for it, and OptionName skips that entry by its null name.
const option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"scale", required_argument, nullptr, kScale},
    {"dpi", required_argument, nullptr, kDpi},
    {"sheet", required_argument, nullptr, kSheet},
    {"calibre", required_argument, nullptr, kCalibre},
    {"unit", required_argument, nullptr, kUnit},
    {nullptr, 0, nullptr, 0},
};

// Turns a code back into what the user types, kDpi into "--dpi", for the messages built from
// optopt.
std::string OptionName(int code) {
  for (const option& o : kOptions)
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  return "?";
}

// Exit code 2 marks a refusal. Mistakes in the options bring the usage text along; a picture that
// cannot be read gets its one line alone.
CommandLineResult Refused(const std::string& line, bool withUsage) {
  CommandLineResult result;
  result.run = false;
  result.exitCode = 2;
  result.errors = "grupmark: " + line + "\n";
  if (withUsage) result.errors += UsageText();
  return result;
}

// Ends the run with the default exit code 0, the text going to standard output.
CommandLineResult Done(const std::string& text) {
  CommandLineResult result;
  result.run = false;
  result.output = text;
  return result;
}

bool ParseScale(std::string_view text, int& scale) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be reached as well:
  // "2x" and "2.5" are refused, as are a leading space or plus sign and a number too large for
  // int.
  if (error != std::errc{} || end != text.data() + text.size()) return false;
  if (value < 1 || value > kLargestScaleOption) return false;
  scale = value;
  return true;
}

bool ParseDpi(std::string_view text, double& x, double& y) {
  double a = 0, b = 0;
  if (!plane::ParseResolution(text, a, b)) return false;
  // Written as a negated "in range" so that a NaN, for which every comparison is false, is refused
  // too. x and y change only after both values pass.
  if (!(a >= kLeastDpi && a <= kMostDpi && b >= kLeastDpi && b <= kMostDpi)) return false;
  x = a, y = b;
  return true;
}

// Empty when the picture can be read: an existing regular file.
std::string PictureProblem(const std::string& path) {
  // An empty path means "no picture" in the options, so an empty argument has to be refused here
  // or it would pass for none.
  if (path.empty()) return "the picture's name is empty";
  struct stat status {};
  // stat follows links, so a link to a regular file is accepted and a directory or pipe is refused
  // below.
  if (stat(path.c_str(), &status) != 0) return path + ": " + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return path + ": not a regular file";
  if (access(path.c_str(), R_OK) != 0) return path + ": " + std::strerror(errno);
  return {};
}

}  // namespace

std::string UsageText() {
  return "Usage: grupmark [OPTIONS] [PICTURE]\n"
         "       grupmark stats [FILE]...   (see grupmark stats --help)\n"
         "Evaluates a group of shots on a target.\n"
         "\n"
         "  --scale N   the window at N times 640 x 480 (default: the scale of the\n"
         "              calibration, else the largest that fits the display)\n"
         "  --dpi N     the picture's resolution in dots per inch (--dpi X,Y: across,\n"
         "              down)\n"
         "  --sheet WxH find the sheet the target is printed on and measure in its\n"
         "              plane: 210x297mm, 8.5x11in, a4, letter\n"
         "  --calibre D the shots' calibre, for the circle on the crosshairs and\n"
         "              the holes found: 7.62mm, .308in\n"
         "  --unit U    mm or in, for a picture without the screen's calibration\n"
         "              (default: the locale's)\n"
         "  --help      this help\n"
         "  --version   the version\n";
}

// The first bad option ends the parsing with its message. Help and version are only noted in the
// loop, so a bad option after --help is still refused, and with both given help wins. A repeated
// option keeps its last value.
CommandLineResult ParseCommandLine(int argc, char** argv) {
  CommandLineOptions options;
  bool help = false, version = false;
  optind = 0;  // glibc starts afresh, so that every call reads its own arguments
  opterr = 0;  // the messages are ours
  for (;;) {
    // No short options are listed; the leading colon makes a missing value come back as ':'
    // instead of '?', which gives it a message of its own.
    const int code = getopt_long(argc, argv, ":", kOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case kHelp:
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      case kScale:
        if (!ParseScale(optarg, options.scale))
          return Refused("--scale takes a whole number from 1 to " +
                             std::to_string(kLargestScaleOption) + ", not \"" + optarg + "\"",
                         true);
        break;
      case kDpi:
        if (!ParseDpi(optarg, options.dpiX, options.dpiY))
          return Refused("--dpi takes a number from " + std::to_string(kLeastDpi) + " to " +
                             std::to_string(kMostDpi) + ", or two as X,Y, not \"" + optarg + "\"",
                         true);
        break;
      case kSheet: {
        std::string reason;
        if (!plane::ParseSheetSize(optarg, options.sheet, reason))
          return Refused("--sheet: " + reason, true);
        options.hasSheet = true;
        break;
      }
      case kCalibre: {
        std::string reason;
        if (!holes::ParseCalibre(optarg, options.calibre, reason))
          return Refused("--calibre: " + reason, true);
        break;
      }
      case kUnit:
        if (std::string_view(optarg) == "mm")
          options.unit = 0;
        else if (std::string_view(optarg) == "in")
          options.unit = 1;
        else
          return Refused(std::string("--unit takes mm or in, not \"") + optarg + "\"", true);
        break;
      case ':':
        return Refused(OptionName(optopt) + " needs a value", true);
      default:  // '?'
        // For a known option given a value it does not take, such as --help=1, optopt holds that
        // option's code, which is 256 or more.
        if (optopt >= kHelp) return Refused(OptionName(optopt) + " takes no value", true);
        // An unknown short option leaves its character in optopt; an unknown long one leaves 0 and
        // goes on to the block below.
        if (optopt > 0)
          return Refused(std::string("unknown option -") + static_cast<char>(optopt), true);
        {
          // getopt_long has already stepped past the bad argument, hence the - 1. The value is cut
          // off for the message: "--foo=3" is reported as "--foo".
          std::string name = argv[optind - 1];
          name = name.substr(0, name.find('='));
          return Refused("unknown option " + name, true);
        }
    }
  }
  // Answered before the picture is looked at, so --help beside a missing file still prints the
  // help.
  if (help) return Done(UsageText());
  if (version) return Done("grupmark " GRUPMARK_VERSION "\n");
  // getopt_long moves the arguments that are not options to the end, so a picture named before an
  // option is normally found here as well.
  if (optind < argc) {
    options.picturePath = argv[optind++];
    if (optind < argc) return Refused(std::string("more than one picture: ") + argv[optind], true);
    const std::string problem = PictureProblem(options.picturePath);
    if (!problem.empty()) return Refused(problem, false);
  }
  // The defaults of the result, run true and exit code 0, tell main to go on.
  CommandLineResult result;
  result.options = options;
  return result;
}
