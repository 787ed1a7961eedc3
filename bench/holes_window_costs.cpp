/*
 * Times the H key in the real program, from the key press to the last frame drawn within a second.
 * A helper tool makes a photo with known corners, and a marks file written beside it gives the
 * program the plane and calibre. Both must exist before the program starts on that photo. The
 * session is then taken through its prompts, sampled with the sheet fitted, sampled again zoomed
 * in, and closed before the rows are printed.
 */
#include "bench/holes_window_costs.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "tests/target_photos/truth_numbers.h"

namespace {

// The photo made by the tests' tool and the plane and calibre beside it, as the window would
// have remembered them. False when the tool is missing or fails.
bool MakePhoto(const BenchOptions& options, const std::string& photo) {
  // Looked for in the directory of the program under test.
  const std::filesystem::path tool =
      std::filesystem::path(options.program).parent_path() / "make_target_photo";
  // Appended a piece at a time: GCC 12's -O3 takes a chain of + for an overlap.
  std::string command = "'";
  command += tool.string();
  command += "' '";
  command += photo;
  command += "' --photo ";
  command += options.smoke ? "1500x1000" : "6000x4000";
  command += " --tilt 20 >/dev/null 2>&1";
  if (!std::filesystem::exists(tool) || std::system(command.c_str()) != 0) return false;
  std::ifstream in(photo + ".json");
  std::stringstream truth;
  truth << in.rdbuf();
  const std::vector<double> width = target_photos::TruthNumbers(truth.str(), "width", 0, 1);
  const std::vector<double> height = target_photos::TruthNumbers(truth.str(), "height", 0, 1);
  const std::vector<double> corners = target_photos::TruthNumbers(truth.str(), "corners", 0, 8);
  // A missing or unreadable truth file leaves the text empty and ends here too, before any marks
  // are written.
  if (width.size() != 1 || height.size() != 1 || corners.size() != 8) return false;
  std::ofstream marks(photo + ".grupmark");
  // The photo's byte size is part of the marks, so they can be written only once the photo is
  // complete.
  marks << "grupmark picture scale\npicture " << static_cast<long>(width[0]) << ' '
        << static_cast<long>(height[0]) << ' ' << std::filesystem::file_size(photo) << "\ncorners";
  for (double c : corners) marks << ' ' << c;
  marks << "\nrectangle 210 297 mm\ncalibre 7.62 mm\n";
  return static_cast<bool>(marks);
}

}  // namespace

void BenchHolesInWindow(const BenchOptions& options, Screen& screen) {
  char pattern[] = "/tmp/grupmark-holes-XXXXXX";
  const char* dir = mkdtemp(pattern);
  const std::string photo = std::string(dir != nullptr ? dir : "/tmp") + "/photo.jpg";
  if (dir == nullptr || !MakePhoto(options, photo)) {
    std::printf("7c. H in the window: NOTE: the photo could not be made; skipped\n");
    return;
  }
  const int samples = options.smoke ? 1 : 5;
  Program g = StartProgram(options, screen, false, photo);
  if (!AwaitWindow(g)) {
    std::printf("7c. H in the window: NOTE: the program opened no window\n");
    EndProgram(g);
    return;
  }
  Settle(g);
  DriveToRangePrompt(g);
  DriveToCommandLoop(g);
  Figure fitted, zoomed;
  // Each sample ends with Escape and a wait, so the next H starts without the last one's proposals
  // or frames still on their way.
  const auto measure = [&](Figure& into) {
    for (int s = 0; s < samples; ++s) {
      // The last frame of a second after the key: the one with the proposals.
      into.values.push_back(PressKey(g, "h", 1.0).ms);
      Settle(g);
      Type(g, {"Escape"});
      Settle(g);
    }
  };
  measure(fitted);
  // The zoom is not undone, so the fitted samples have to be taken first.
  Type(g, {"plus", "plus"});
  Settle(g);
  measure(zoomed);
  EndProgram(g);
  // With an error code, a failed removal does not throw and lose the figures.
  std::error_code error;
  std::filesystem::remove_all(dir, error);

  std::printf(
      "7c. H in the window over a %s phone photo of an A4 target at 20 degrees (14 shots, "
      "7.62 mm), its sheet's plane remembered, %d samples: from the key to the proposals' "
      "frame\n",
      options.smoke ? "1.5-megapixel" : "24-megapixel", samples);
  // No floor to compare with: its columns show "-", and the goal is on the median alone, where
  // exactly 300 ms does not hold.
  const Figure none;
  Header("(response, ms)");
  Row("H, the whole sheet in view", fitted, none, 1, {.below = 300});
  Row("H, two zoom steps in", zoomed, none, 1, {.below = 300});
}
