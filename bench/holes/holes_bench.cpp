// Accuracy and speed of the sheet and hole finders on generated targets: flat scans at 300
// and 600 dpi, phone photos at 0, 7, 20 and 30 degrees of tilt (uneven light, noise, JPEG with
// an EXIF orientation), holes of 4.5 to 9 mm with torn edges and wipe rings on white paper, on
// the black mark, on ring lines and across the mark's edge, touching and overlapping pairs.
// For each picture: shots found, missed and invented, pairs split right, the centres' error
// (RMS and worst) with the plane from the true corners and from the sheet found, the sheet
// corners' error, and the times.
// Usage: grupmark_holes_bench [--smoke]   (--smoke: smaller pictures, to check that it runs)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "holes/hole_finder.h"
#include "picture/picture_file.h"
#include "plane/find_sheet.h"
#include "tests/target_photos/target_photo.h"

namespace {

// Seconds on a clock that never steps back; only the difference of two calls means anything.
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One row of the table. A dpi above 0 makes it a scan, which reads neither the width and height
// nor the tilt and rotation, so those stay 0 there. Width and height are a photo's full size,
// before the smoke run's scaling.
struct Case {
  const char* name;
  double dpi;  // a scan when above 0
  int width, height;
  double tilt, rotation, calibre;
  bool letter;
};

// Distances are in the plane's millimetres and cover matched shots only, so the mean square is
// sumSquares over truth less missed.
struct Score {
  int truth = 0, found = 0, missed = 0, invented = 0, pairs = 0, pairsSplit = 0;
  double sumSquares = 0, worst = 0;
};

// Each true shot matched with the nearest found one within half a calibre.
Score Compare(const std::vector<target_photos::TargetHole>& truth,
              const holes::HoleReport& report) {
  Score score;
  score.truth = static_cast<int>(truth.size());
  score.found = static_cast<int>(report.shots.size());
  std::vector<int> match(truth.size(), -1);
  std::vector<bool> used(report.shots.size(), false);
  // Matching is greedy in the order of the true shots: an earlier one keeps its nearest find even
  // where a later one lies closer to it. `used` stops one find from serving two true shots, which
  // would hide a pair that was not split.
  for (std::size_t t = 0; t < truth.size(); ++t) {
    // Starting from the radius makes it the limit: for a 7.62 mm hole a find 3.81 mm away or
    // farther is no match.
    double best = truth[t].diameter / 2;
    for (std::size_t f = 0; f < report.shots.size(); ++f) {
      const double d =
          std::hypot(report.shots[f].centre.x - truth[t].x, report.shots[f].centre.y - truth[t].y);
      if (!used[f] && d < best) best = d, match[t] = static_cast<int>(f);
    }
    if (match[t] < 0) {
      ++score.missed;
      continue;
    }
    used[static_cast<std::size_t>(match[t])] = true;
    // A match was made, so `best` now holds the distance to that find and no longer the starting
    // limit.
    score.sumSquares += best * best;
    score.worst = std::max(score.worst, best);
  }
  // Finds that no true shot claimed, so a second find on a single hole counts as invented too.
  score.invented = static_cast<int>(std::count(used.begin(), used.end(), false));
  // Pairs: two true shots of one hole, found as two shots of one found hole.
  for (std::size_t t = 0; t < truth.size(); ++t)
    for (std::size_t u = t + 1; u < truth.size(); ++u) {
      if (truth[t].hole != truth[u].hole) continue;
      ++score.pairs;
      if (match[t] >= 0 && match[u] >= 0) {
        const holes::FoundShot& a = report.shots[static_cast<std::size_t>(match[t])];
        const holes::FoundShot& b = report.shots[static_cast<std::size_t>(match[u])];
        // Two finds in separate holes do not count as a split, nor does a found hole with a third
        // shot in it: the finder has to see one hole and put exactly two shots in it.
        if (a.hole == b.hole && a.shots == 2) ++score.pairsSplit;
      }
    }
  return score;
}

// Goes through a temporary file because LoadPicture takes a path, so the search gets the picture
// as decoded from its encoded bytes. A short write counts as a failure, the file is removed on
// either outcome, and the picture returned is of use only when `ok` is true.
picture::Picture ToPicture(const target_photos::TargetPicture& target, bool& ok) {
  const std::vector<unsigned char> bytes = target_photos::EncodeTargetPicture(target);
  char name[] = "/tmp/grupmark-holes-bench-XXXXXX";
  const int fd = mkstemp(name);
  ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  picture::Picture picture;
  std::string reason;
  ok = ok && picture::LoadPicture(name, picture, reason);
  if (!ok) std::fprintf(stderr, "cannot read the generated picture: %s\n", reason.c_str());
  unlink(name);
  return picture;
}

// The column widths repeat those of the header printed in main, so change both together. Errors of
// 0.3 and 0.4 mm give an RMS of sqrt(0.25 / 2), about 0.354; with nothing matched it prints 0
// instead of dividing by zero.
void PrintScore(const char* name, const char* plane, const Score& s, double seconds) {
  const int matched = s.truth - s.missed;
  std::printf("%-28s %-8s %3d/%-3d %6d %8d %5d/%-2d %9.3f %9.3f %9.0f\n", name, plane, matched,
              s.truth, s.missed, s.invented, s.pairsSplit, s.pairs,
              matched > 0 ? std::sqrt(s.sumSquares / matched) : 0.0, s.worst, seconds * 1000);
}

}  // namespace

// Renders each case, searches it on one or two planes and prints a row for each. The exit status
// is 1 only when a picture, its reference plane or a search with the calibre fails outright;
// missed or invented shots show in the figures and leave it 0.
int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  // Applies to each side, so 4000 x 3000 becomes 1600 x 1200, 0.16 of the pixels. Scans are made
  // smaller through their dpi in the table instead.
  const double k = smoke ? 0.4 : 1;  // photo sides
  const std::vector<Case> cases = {
      {"scan 300 dpi, 5.6 mm", 300, 0, 0, 0, 0, 5.6, false},
      {"scan 600 dpi, 7.62 mm", smoke ? 300.0 : 600.0, 0, 0, 0, 0, 7.62, false},
      {"scan 600 dpi, 4.5 mm", smoke ? 300.0 : 600.0, 0, 0, 0, 0, 4.5, false},
      {"photo 0 deg, 9 mm", 0, 4000, 3000, 0, 2, 9, false},
      {"photo 7 deg, 7.62 mm", 0, 4000, 3000, 7, -3, 7.62, false},
      {"photo 20 deg, 6.5 mm, 24 MP", 0, 6000, 4000, 20, 5, 6.5, false},
      {"photo 30 deg, 7.62 mm", 0, 4000, 3000, 30, -6, 7.62, false},
      {"photo 30 deg letter 4.5 mm", 0, 4000, 3000, 30, 8, 4.5, true},
  };
  std::printf("%-28s %-8s %7s %6s %8s %8s %9s %9s %9s\n", "picture", "plane", "found", "missed",
              "invented", "split", "rms mm", "worst mm", "ms");
  double worstScan = 0, worstPhoto = 0;
  int failures = 0;
  std::vector<std::string> notes;
  // Raised before each render, so the cases get 2, 3, 4 and so on, the same in every run. A case
  // inserted in the middle changes the seeds of those after it, and their figures may move.
  unsigned seed = 1;
  for (const Case& c : cases) {
    target_photos::TargetDesign design = target_photos::BlankTarget(c.letter);
    design.holes = target_photos::StandardHoles(c.calibre);
    target_photos::TargetPicture target;
    if (c.dpi > 0) {
      target = target_photos::RenderScan(design, c.dpi, ++seed);
    } else {
      target_photos::PhotoSettings settings;
      settings.width = static_cast<int>(c.width * k);
      settings.height = static_cast<int>(c.height * k);
      settings.tilt = c.tilt;
      settings.rotation = c.rotation;
      target = target_photos::RenderPhoto(design, settings, ++seed);
    }
    bool ok = false;
    const picture::Picture picture = ToPicture(target, ok);
    if (!ok) return 1;
    // The first entry is the reference plane, from the dpi or the true corners; the searches after
    // the table rows take planes.front() and rely on that order.
    std::vector<std::pair<const char*, plane::TargetPlane>> planes;
    std::string reason;
    if (c.dpi > 0) {
      // Millimetres per pixel: 25.4 / 300 is about 0.0847.
      planes.push_back({"dpi", plane::MakeScalePlane(25.4 / c.dpi, 25.4 / c.dpi, picture.width,
                                                     picture.height)});
    } else {
      picture::PicturePoint corners[4];
      for (int i = 0; i < 4; ++i) corners[i] = {target.corners[i][0], target.corners[i][1]};
      plane::TargetPlane truePlane;
      if (!plane::MakeRectanglePlane(corners, target.sheetWidth, target.sheetHeight, picture.width,
                                     picture.height, truePlane, reason)) {
        std::fprintf(stderr, "%s: the true corners give no plane: %s\n", c.name, reason.c_str());
        return 1;
      }
      planes.push_back({"corners", truePlane});
      plane::SheetSize size;
      plane::ParseSheetSize(c.letter ? "letter" : "a4", size, reason);
      plane::TargetPlane found;
      const double start = Now();
      const bool sheet = plane::FindSheet(picture, size, found, reason);
      const double sheetTime = Now() - start;
      // A sheet not found is a result and not an error: it is noted and counted, and the case goes
      // on with the plane from the true corners alone.
      if (!sheet) {
        notes.push_back(std::string(c.name) + ": no sheet: " + reason);
        ++failures;
      } else {
        // Each true corner is measured to the nearest found one, so the order in which FindSheet
        // lists its corners does not matter; the worst of the distances, in pixels, is reported.
        double worstCorner = 0;
        for (const auto& truth : target.corners) {
          double nearest = 1e18;
          for (const picture::PicturePoint& p : found.corners)
            nearest = std::min(nearest, std::hypot(p.x - truth[0], p.y - truth[1]));
          worstCorner = std::max(worstCorner, nearest);
        }
        char line[200];
        std::snprintf(line, sizeof line,
                      "%s: sheet corners within %.2f px of the truth, found in %.0f ms (%.1f MP)",
                      c.name, worstCorner, sheetTime * 1000,
                      picture.width * static_cast<double>(picture.height) / 1e6);
        notes.push_back(line);
        planes.push_back({"sheet", found});
      }
    }
    // The same picture is searched on each plane, so the "corners" row shows the hole finder's own
    // error and the "sheet" row adds that of the sheet found.
    for (const auto& [name, plane] : planes) {
      holes::HoleSearch search;
      search.calibre = c.calibre;
      holes::HoleReport report;
      const double start = Now();
      if (!holes::FindHoles(picture, plane, search, report, reason)) {
        std::fprintf(stderr, "%s: %s\n", c.name, reason.c_str());
        return 1;
      }
      const double seconds = Now() - start;
      const Score score = Compare(target.holes, report);
      PrintScore(c.name, name, score, seconds);
      // Counted for each plane searched, so one photo can add two.
      if (score.missed || score.invented || score.pairsSplit != score.pairs) ++failures;
      const double rms = std::sqrt(score.sumSquares / std::max(1, score.truth - score.missed));
      (void)rms;
      (c.dpi > 0 ? worstScan : worstPhoto) =
          std::max(c.dpi > 0 ? worstScan : worstPhoto, score.worst);
    }
    // Without the calibre: estimated from the clean holes.
    holes::HoleSearch search;
    holes::HoleReport report;
    // Runs on the reference plane, so an error of the sheet finder does not blur the estimate. The
    // result goes only into a note: shots missed here are not added to the failures or the worst
    // errors.
    if (holes::FindHoles(picture, planes.front().second, search, report, reason)) {
      const Score score = Compare(target.holes, report);
      char line[200];
      std::snprintf(line, sizeof line,
                    "%s: no calibre given: estimated %.2f mm (true %.2f), %d of %d shots, %d "
                    "invented, %d/%d pairs split",
                    c.name, report.calibre, c.calibre, score.truth - score.missed, score.truth,
                    score.invented, score.pairsSplit, score.pairs);
      notes.push_back(line);
    }
    // Views as the window's H searches them: 60 x 45 mm about the centre, and the screen as it
    // shows the sheet fitted (640 x 480 screen pixels of 297 / 480 mm), against H's 300 ms.
    if (c.dpi == 0 && c.width == 6000) {
      // 0.61875 mm to a screen pixel, so the fitted view reaches 198 mm to each side of the centre
      // and 148.5 mm above and below. The test above reads the table's width and not the scaled
      // one, so smoke runs come here too.
      const double fitted = 297.0 / 480;
      const struct {
        const char* name;
        holes::PlaneRegion region;
      } views[] = {{"a view of 60 x 45 mm", {-30, -22.5, 30, 22.5}},
                   {"the sheet fitted to the screen",
                    {-320 * fitted, -240 * fitted, 320 * fitted, 240 * fitted}}};
      for (const auto& v : views) {
        holes::HoleSearch view;
        view.wholePicture = false;
        view.region = v.region;
        view.calibre = c.calibre;
        const double start = Now();
        holes::FindHoles(picture, planes.front().second, view, report, reason);
        char line[200];
        // The 300 is only text beside the time; nothing compares the two.
        std::snprintf(line, sizeof line, "%s: %s searched in %.0f ms (goal for H: 300), %zu shots",
                      c.name, v.name, (Now() - start) * 1000, report.shots.size());
        notes.push_back(line);
      }
    }
  }
  // Held back until here so that they do not break up the table.
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  std::printf(
      "worst centre error: scans %.3f mm, photos %.3f mm; pictures with a shot missed, "
      "invented or a pair not split: %d\n",
      worstScan, worstPhoto, failures);
  return 0;
}
