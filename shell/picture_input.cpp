#include "shell/picture_input.h"

#include <string>

#include "analysis/analysis_display.h"
#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "mouse/mouse.h"
#include "picture_marking/hole_proposals.h"
#include "picture_marking/known_length.h"
#include "picture_marking/picture_analysis.h"
#include "picture_marking/picture_commands.h"
#include "picture_marking/picture_hits.h"
#include "picture_marking/shown_picture.h"
#include "picture_marking/target_rectangle.h"
#include "platform/machine/console.h"
#include "platform/machine/dropped_files.h"
#include "platform/machine/scan_codes.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "screen/sprites.h"
#include "shell/command_keys.h"
#include "shell/journal_steps.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"
#include "shell/shell.h"

PictureDragRecord PictureDrag;

namespace {

constexpr std::uint8_t kCtrlY = 25;
constexpr std::uint8_t kCtrlZ = 26;
// The mouse's buttons as the driver reports them.
constexpr std::uint16_t kLeftButton = 1, kDragButtons = 2 | 4;
// A key's move of the picture: an eighth of the screen.
constexpr int kPanX = 640 / 8, kPanY = 480 / 8;
// The prompt row's cells that a line may take: the last column would wrap to the next row.
constexpr std::size_t kPromptWidth = 79;

// The prompt row cleared, then text on it.
void ShowPrompt(const std::string& text) {
  GotoXY(1, ScreenGeometry.promptRow);
  Write(std::string(kPromptWidth, ' '));
  GotoXY(1, ScreenGeometry.promptRow);
  Write(text.substr(0, kPromptWidth));
}

std::string UnitName() {
  return Calibration.system == Metric ? "millimetres" : "inches";
}

enum class MouseOutcome { Nothing, Mark, ViewMoved };

MouseOutcome FollowMouseOverPicture() {
  const bool pressed = TrackMouse();
  const bool dragging =
      (MouseLastButtons & kDragButtons) != 0 && (MouseLastButtons & kLeftButton) == 0;
  if (PictureDrag.on) {
    if (!dragging) {
      PictureDrag.on = false;
      // Let go where it went down: a press, which marks as with any button.
      return PictureDrag.moved ? MouseOutcome::Nothing : MouseOutcome::Mark;
    }
    if (MouseX == PictureDrag.x && MouseY == PictureDrag.y) return MouseOutcome::Nothing;
    PictureDrag.x = MouseX, PictureDrag.y = MouseY, PictureDrag.moved = true;
    DragPicture(PictureDrag.grabbed, MouseX, MouseY);
    return MouseOutcome::ViewMoved;
  }
  if (pressed && dragging) {
    PictureDrag = {true, false, picture::MapScreenToView(ShownPicture.view, MouseX, MouseY), MouseX,
                   MouseY};
    return MouseOutcome::Nothing;
  }
  return pressed ? MouseOutcome::Mark : MouseOutcome::Nothing;
}

// The keys that change only the view: zoom, the whole picture, the picture moved, the loupe.
// True when key was one of them (after a beep when it was refused).
bool DispatchViewKey(std::uint8_t key) {
  switch (key) {
    case '+':
    case '=':
      if (!ZoomPicture(picture::ZoomDirection::In)) ShortBeep();
      return true;
    case '-':
      if (!ZoomPicture(picture::ZoomDirection::Out)) ShortBeep();
      return true;
    case 'W':
    case 'w':
      ShowWholePicture();
      return true;
    case 'L':
    case 'l':
      ToggleLoupe();
      return true;
    case '*':
    case '/':
      if (!ChangeLoupeMagnification(key == '*')) ShortBeep();
      return true;
    default:
      return false;
  }
}

// Reads the key pressed while points are marked: a crosshair move, a view key or a picture's
// extended key is done here (prompt written again after a change of the view) and gives false;
// any other key is left in key for the caller.
bool ReadMarkingKey(const std::string& prompt, std::uint8_t& key) {
  key = ReadKey();
  if (key == 0) {
    const std::uint8_t scan = ReadKey();
    if (DispatchPictureExtendedKey(scan)) {
      ShowPrompt(prompt);
      return false;
    }
    key = TranslateExtendedKey(scan);
  }
  if (MoveCrosshairByKey(key)) return false;
  if (DispatchViewKey(key)) {
    ShowPrompt(prompt);
    return false;
  }
  return true;
}

// Waits for a point marked as a hit is (M, Enter, a click), while the crosshairs move as in the
// command loop and the view changes with its keys and the mouse; prompt is written again after
// a change of the view. False on Escape.
bool WaitForPoint(const std::string& prompt, picture::PicturePoint& point) {
  ShowPrompt(prompt);
  for (;;) {
    FollowIntersectionWithLoupe();
    if (KeyPressed()) {
      std::uint8_t key = 0;
      if (!ReadMarkingKey(prompt, key)) continue;
      if (key == kKeyEscape) return false;
      if (key == kKeyEnter || key == 'M' || key == 'm') {
        point = PicturePointAt(Crosshair.x, Crosshair.y);
        return true;
      }
    } else if (MousePresent) {
      const MouseOutcome outcome = FollowMouseOverPicture();
      if (outcome == MouseOutcome::Mark) {
        point = PicturePointAt(MouseX, MouseY);
        return true;
      }
      if (outcome == MouseOutcome::ViewMoved) ShowPrompt(prompt);
    }
  }
}

// Marks count points, each shown as a hit marker until they are used; false on Escape.
bool MarkPoints(const std::string* prompts, int count, picture::PicturePoint* points) {
  HoldLoupe(true);
  PictureHits.pendingCount = 0;
  bool marked = true;
  for (int i = 0; i < count && marked; ++i) {
    marked = WaitForPoint(prompts[i], points[i]);
    if (!marked) break;
    PictureHits.pending[PictureHits.pendingCount++] = points[i];
    const PixelPoint shown = ScreenPixelOf(points[i]);
    DrawHitMarker(shown.x, shown.y);
  }
  return marked;
}

// The marks on their way gone, the loupe as it was.
void EndMarking() {
  PictureHits.pendingCount = 0;
  HoldLoupe(false);
  ShowWhereTheyLie();
}

double AskLength(const std::string& prompt) {
  ShowPrompt("");
  return AskReal(prompt);
}

void KeepPlaneForRecovery() {
  // The hits' lengths follow the plane.
  if (HitList.count > 0) KeepGroupForRecovery();
}

// K: Escape while marking, or a length of zero or less, leaves the scale as it was.
void MarkKnownLength() {
  const std::string prompts[2] = {"Known length: mark one end (Escape cancels)",
                                  "Known length: mark the other end"};
  picture::PicturePoint ends[2];
  if (!MarkPoints(prompts, 2, ends)) {
    EndMarking();
    return;
  }
  const double length = AskLength("Length between the marks in " + UnitName() + " (0 cancels): ");
  EndMarking();
  if (!(length > 0)) return;
  const plane::PlaneSource before = ShownPicture.plane.source;
  std::string unsaved;
  if (!SetKnownLength(ends[0], ends[1], length, unsaved)) {
    ShortBeep();
    if (before == plane::PlaneSource::Rectangle || before == plane::PlaneSource::Sheet)
      ShowPrompt("Not taken: the plane makes that length more than twice or half as long.");
    return;
  }
  KeepPlaneForRecovery();
  if (!unsaved.empty()) ShowPrompt("The known length is not remembered: " + unsaved);
}

// P: four corners in any order, then the rectangle's size; Escape while marking, or a size of
// zero or less, leaves the plane as it was.
void MarkTargetRectangle() {
  std::string prompts[4];
  for (int i = 0; i < 4; ++i)
    prompts[i] = "Plane: mark corner " + std::to_string(i + 1) +
                 " of 4 of a rectangle of known size (Escape cancels)";
  picture::PicturePoint corners[4];
  if (!MarkPoints(prompts, 4, corners)) {
    EndMarking();
    return;
  }
  const double width =
      AskLength("Width of the rectangle, left to right, in " + UnitName() + " (0 cancels): ");
  const double height =
      width != 0 ? AskLength("Height of the rectangle in " + UnitName() + " (0 cancels): ") : 0;
  EndMarking();
  if (width == 0 || height == 0) return;
  std::string refusal, unsaved;
  if (!SetTargetRectangle(corners, width, height, refusal, unsaved)) {
    ShortBeep();
    ShowPrompt("No plane: " + refusal + ".");
    return;
  }
  KeepPlaneForRecovery();
  if (!unsaved.empty()) ShowPrompt("The rectangle is not remembered: " + unsaved);
}

void TakeBackOrPutBack(bool back) {
  if (back ? UndoLastMark() : RedoMark())
    KeepGroupForRecovery();
  else
    ShortBeep();
}

// B: the calibre in the calibration's unit; 0 (or Escape's empty answer) leaves it as it was.
void AskCalibre() {
  const std::string now = CalibreText(ShownPicture.calibre);
  const std::string said =
      now.empty() ? "" : "now " + now + (ShownPicture.calibreEstimated ? " est." : "") + "; ";
  const double length = AskLength("Calibre in " + UnitName() + " (" + said + "0 keeps it): ");
  if (length == 0) {
    ShowPrompt("");
    return;
  }
  std::string unsaved;
  if (!SetShotCalibre(length, unsaved)) {
    ShortBeep();
    ShowPrompt("Not taken: a calibre is 2 to 30 mm.");
    return;
  }
  // The group's calibre is in the recovery file too.
  if (HitList.count > 0) KeepGroupForRecovery();
  ShowPrompt(unsaved.empty() ? "Calibre " + CalibreText(ShownPicture.calibre) + "."
                             : "The calibre is not remembered: " + unsaved);
}

std::string ProposalPrompt(const std::string& found) {
  return found + ". Enter marks, Esc drops, H: all";
}

// What a search found, as the prompt row says it.
std::string DescribeSearch(const HoleSearchOutcome& outcome, bool wholePicture) {
  std::string text = std::to_string(outcome.shots) + (outcome.shots == 1 ? " shot" : " shots") +
                     (wholePicture ? " in all" : " in view");
  if (outcome.splitHoles > 0) text += ", " + std::to_string(outcome.splitHoles) + " split";
  if (outcome.calibre > 0)
    text += ", " + CalibreText(outcome.calibre) + (outcome.calibreEstimated ? " est." : "");
  return text;
}

// H: the holes in the view shown as proposals; a second H searches the whole picture (for a
// sheet's or rectangle's plane all of it), since a shooter looks at the group first and at
// strays when the count is short. Enter
// marks them as hits, M or a click away from them adds one, Backspace or a click on one drops
// it, Escape drops them all. The crosshairs, the view and the loupe work meanwhile.
void ProposeAndMarkHoles() {
  HoleSearchOutcome outcome;
  std::string reason;
  ShowPrompt("Finding the holes...");
  ShowScreen();
  if (!ProposeHoles(false, outcome, reason)) {
    ShortBeep();
    ShowPrompt(reason == kNoPictureScale ? reason : "No holes searched: " + reason + ".");
    return;
  }
  std::string prompt = ProposalPrompt(DescribeSearch(outcome, false));
  const auto changed = [&prompt] {
    prompt = ProposalPrompt(std::to_string(ProposalCount()) + " to mark");
  };
  ShowPrompt(prompt);
  for (;;) {
    FollowIntersectionWithLoupe();
    if (KeyPressed()) {
      std::uint8_t key = 0;
      if (!ReadMarkingKey(prompt, key)) continue;
      switch (key) {
        case kKeyEnter: {
          const bool any = ProposalCount() > 0;
          const int marked = MarkProposals();
          if (marked > 0) KeepGroupForRecovery();
          ShowPrompt(any ? std::to_string(marked) + (marked == 1 ? " hit" : " hits") + " marked."
                         : "");
          return;
        }
        case kKeyEscape:
          DropProposals();
          ShowPrompt("");
          return;
        case 'M':
        case 'm':
          AddProposalAt(Crosshair.x, Crosshair.y);
          changed();
          ShowPrompt(prompt);
          break;
        case kKeyBackspace:
          if (DropProposalAt(Crosshair.x, Crosshair.y)) {
            changed();
            ShowPrompt(prompt);
          } else {
            ShortBeep();
          }
          break;
        case 'H':
        case 'h':
          ShowPrompt("Finding the holes...");
          ShowScreen();
          if (ProposeHoles(true, outcome, reason)) {
            prompt = ProposalPrompt(DescribeSearch(outcome, true));
          } else {
            ShortBeep();
            prompt = ProposalPrompt("No holes searched: " + reason);
          }
          ShowPrompt(prompt);
          break;
        default:
          ShortBeep();
          break;
      }
    } else if (MousePresent) {
      const MouseOutcome mouse = FollowMouseOverPicture();
      if (mouse == MouseOutcome::Mark) {
        if (!DropProposalAt(MouseX, MouseY)) AddProposalAt(MouseX, MouseY);
        changed();
        ShowPrompt(prompt);
      } else if (mouse == MouseOutcome::ViewMoved) {
        ShowPrompt(prompt);
      }
    }
  }
}

bool PicturesAccepted() {
  return TargetSetup.range > 0 && HitList.count == 0;
}

}  // namespace

bool DispatchPictureKey(std::uint8_t key) {
  if (DispatchViewKey(key)) return true;
  switch (key) {
    case 'K':
    case 'k':
      MarkKnownLength();
      return true;
    case 'P':
    case 'p':
      MarkTargetRectangle();
      return true;
    case 'B':
    case 'b':
      AskCalibre();
      return true;
    case 'H':
    case 'h':
      ProposeAndMarkHoles();
      return true;
    case kKeyBackspace:
    case kCtrlZ:
      TakeBackOrPutBack(true);
      return true;
    case kCtrlY:
      TakeBackOrPutBack(false);
      return true;
    default:
      return false;
  }
}

bool DispatchPictureExtendedKey(std::uint8_t scanCode) {
  int dx = 0, dy = 0;
  switch (scanCode) {
    case kScanCtrlLeft:
      dx = -kPanX;
      break;
    case kScanCtrlRight:
      dx = kPanX;
      break;
    case kScanCtrlUp:
      dy = -kPanY;
      break;
    case kScanCtrlDown:
      dy = kPanY;
      break;
    default:
      return false;
  }
  if (!PanPicture(dx, dy)) ShortBeep();
  return true;
}

bool TrackMouseOverPicture() {
  return FollowMouseOverPicture() == MouseOutcome::Mark;
}

bool TakePictureScaleForMark() {
  if (!ShownPicture.shown || HitList.count > 0 || UsePictureScale()) return true;
  ShortBeep();
  ShowPrompt(kNoPictureScale);
  return false;
}

void KeepMarkOnPicture(std::int16_t x, std::int16_t y) {
  if (ShownPicture.shown) TakeMarkFromScreen(x, y);
}

void KeepAimOnPicture() {
  if (ShownPicture.shown) TakeAimFromScreen();
}

void BringAimOnPictureIntoSight() {
  if (ShownPicture.shown) BringAimIntoSight();
}

void ShowGroupAnalysis() {
  if (!ShownPicture.shown || HitList.count <= 1) {
    ShowAnalysis();
    return;
  }
  const PlaneOffsets offsets = AnalysePictureGroup();
  GotoXY(1, ScreenGeometry.promptRow);
  Write("Working...");
  MoveCrosshairX(static_cast<std::int16_t>(GroupStats.groupCenterX - Crosshair.x));
  MoveCrosshairY(static_cast<std::int16_t>(GroupStats.groupCenterY - Crosshair.y));
  ShowOffsetPanel(offsets.w, offsets.e, offsets.c);
  ShowHitCount();
  DrawAnalysisAndWait();
}

void TakeDroppedFiles() {
  while (DroppedFileWaiting()) {
    const std::string path = TakeDroppedFile();
    if (!PicturesAccepted() || !OpenDroppedPicture(path)) ShortBeep();
  }
}
