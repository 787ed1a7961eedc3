/*
 * Manages proposed shot holes, from the automatic search or added by hand, until they are dropped
 * or turned into hits, and sets the shots' calibre. Proposals are kept as picture points and
 * converted to screen pixels for drawing and picking. Each one is drawn once as it enters the list
 * and once more as it leaves, and code that changes the list has to keep that pairing. A calibre
 * the user gave takes precedence over one estimated by the search.
 */
#include "picture_marking/hole_proposals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "common/number_text.h"
#include "holes/hole_finder.h"
#include "picture/picture_scale.h"
#include "picture_marking/picture_commands.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"
#include "screen/sprites.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;

// The plane's rectangle that the screen shows, y up.
holes::PlaneRegion ShownRegion() {
  const picture::PictureView& v = ShownPicture.view;
  holes::PlaneRegion region;
  region.left = v.originX;
  // View y runs down and the plane's y up, hence the sign. With originY -50 and factor 0.5, top is
  // 50 and bottom is 50 - 240 = -190.
  region.top = -v.originY;
  region.right = region.left + picture::kScreenWidth * v.factor;
  region.bottom = region.top - picture::kScreenHeight * v.factor;
  return region;
}

void DrawProposal(const picture::PicturePoint& point) {
  const PixelPoint shown = ScreenPixelOf(point);
  DrawProposalMarker(shown.x, shown.y);
}

}  // namespace

bool ProposeHoles(bool wholePicture, HoleSearchOutcome& outcome, std::string& reason) {
  const plane::TargetPlane& plane = ShownPicture.plane.plane;
  if (plane.kind == plane::PlaneKind::None) {
    reason = kNoPictureScale;
    return false;
  }
  holes::HoleSearch search;
  search.wholePicture = wholePicture;
  search.region = ShownRegion();
  // An earlier estimate is not passed on as if the user had given it; the search gets 0 instead.
  search.calibre = ShownPicture.calibreEstimated ? 0 : ShownPicture.calibre;
  holes::HoleReport report;
  if (!holes::FindHoles(ShownPicture.picture, plane, search, report, reason)) return false;
  // Dropped only after the search has succeeded, so a failed one leaves the previous proposals in
  // place.
  DropProposals();
  for (const holes::FoundShot& shot : report.shots) {
    PictureHits.proposals.push_back(plane::MapToPicture(plane, shot.centre));
    DrawProposal(PictureHits.proposals.back());
  }
  // Takes over the estimate only while no calibre is set or the present one is itself an estimate.
  // It goes into the record but, unlike in SetShotCalibre, not into the file beside the picture.
  if (report.calibreEstimated && report.calibre > 0 && report.shots.size() > 0 &&
      (ShownPicture.calibre == 0 || ShownPicture.calibreEstimated)) {
    ShownPicture.calibre = report.calibre;
    ShownPicture.calibreEstimated = true;
    HandShownPictureToHost();
  }
  outcome.shots = static_cast<int>(report.shots.size());
  outcome.splitHoles = report.splitHoles;
  outcome.calibre = report.calibre;
  outcome.calibreEstimated = report.calibreEstimated;
  return true;
}

int ProposalCount() {
  return static_cast<int>(PictureHits.proposals.size());
}

bool DropProposalAt(std::int16_t x, std::int16_t y) {
  std::vector<picture::PicturePoint>& proposals = PictureHits.proposals;
  int nearest = -1;
  long best = 0;
  for (std::size_t i = 0; i < proposals.size(); ++i) {
    const PixelPoint shown = ScreenPixelOf(proposals[i]);
    const long dx = shown.x - x, dy = shown.y - y;
    // A click counts within the square around the marker; among several hits the smallest squared
    // distance wins, and on a tie the earlier proposal.
    if (std::labs(dx) > kMarkerHalfSize || std::labs(dy) > kMarkerHalfSize) continue;
    if (nearest < 0 || dx * dx + dy * dy < best)
      nearest = static_cast<int>(i), best = dx * dx + dy * dy;
  }
  if (nearest < 0) return false;
  // Drawn before the erase, which would invalidate the element.
  DrawProposal(proposals[static_cast<std::size_t>(nearest)]);
  proposals.erase(proposals.begin() + nearest);
  return true;
}

void AddProposalAt(std::int16_t x, std::int16_t y) {
  PictureHits.proposals.push_back(PicturePointAt(x, y));
  DrawProposal(PictureHits.proposals.back());
}

void DropProposals() {
  for (const picture::PicturePoint& point : PictureHits.proposals) DrawProposal(point);
  PictureHits.proposals.clear();
}

int MarkProposals() {
  std::vector<picture::PicturePoint> points;
  // Empties the shared list before anything can return, so the proposals are gone even when the
  // result is 0.
  points.swap(PictureHits.proposals);
  for (const picture::PicturePoint& point : points) DrawProposal(point);
  if (points.empty() || (HitList.count == 0 && !UsePictureScale())) return 0;
  std::stable_sort(points.begin(), points.end(),
                   [](const picture::PicturePoint& a, const picture::PicturePoint& b) {
                     const plane::PlanePoint p = plane::MapToPlane(ShownPicture.plane.plane, a);
                     const plane::PlanePoint q = plane::MapToPlane(ShownPicture.plane.plane, b);
                     // The plane's y runs up, so hits are numbered from top to bottom, then left
                     // to right: (5, 20), (1, 10), (3, 20) become (3, 20), (5, 20), (1, 10).
                     return p.y != q.y ? p.y > q.y : p.x < q.x;
                   });
  int marked = 0;
  for (const picture::PicturePoint& point : points) {
    if (!HitListHasRoom()) {
      MarkHit();  // the short beep
      // Points that no longer fit are discarded, and the returned count covers only those marked.
      break;
    }
    MarkPicturePoint(point);
    ++marked;
  }
  if (marked > 0) ForgetUndoneMarks();
  return marked;
}

// Takes the length in the current measuring system and stores millimetres: 0.3 in becomes 7.62.
// Returns false, with nothing changed, for NaN or a value out of range. A failed save still
// returns true, since the calibre is in use for this session; the reason is then left in unsaved.
bool SetShotCalibre(double length, std::string& unsaved) {
  unsaved.clear();
  const bool metric = Calibration.system == Metric;
  const double millimetres = metric ? length : length * kMillimetresPerInch;
  if (!(millimetres >= holes::kMinCalibre && millimetres <= holes::kMaxCalibre)) return false;
  ShownPicture.calibre = millimetres;
  ShownPicture.calibreEstimated = false;
  HandShownPictureToHost();
  picture::MarkedCalibre kept;
  kept.millimetres = millimetres;
  kept.unit = metric ? picture::LengthUnit::Millimetre : picture::LengthUnit::Inch;
  if (!picture::SaveMarkedCalibre(ShownPicture.path, ShownPicture.picture, kept, unsaved))
    std::fprintf(stderr, "grupmark: the calibre is not remembered: %s\n", unsaved.c_str());
  return true;
}

std::string CalibreText(double millimetres) {
  // Zero means no calibre is set; negative values and NaN also give an empty text.
  if (!(millimetres > 0)) return {};
  if (Calibration.system == Metric) return common::FixedText(millimetres, 2) + " mm";
  return common::FixedText(millimetres / kMillimetresPerInch, 3) + " in";
}
