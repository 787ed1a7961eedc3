#include "picture_marking/known_length.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "mouse/mouse.h"
#include "picture/shown_picture.h"
#include "platform/machine/console.h"
#include "platform/machine/scan_codes.h"
#include "screen/crosshair.h"
#include "screen/redraw.h"
#include "screen/sprites.h"
#include "shell/command_keys.h"
#include "shell/prompts.h"
#include "shell/screen_geometry.h"
#include "shell/shell.h"

namespace {

void ShowPrompt(const char* text) {
  GotoXY(1, ScreenGeometry.promptRow);
  Write(text);
}

// Waits for a point marked as a hit is (M, Enter or a mouse press), while the crosshairs move
// as in the command loop. False on Escape.
bool WaitForPoint(std::int16_t& x, std::int16_t& y) {
  for (;;) {
    if (KeyPressed()) {
      std::uint8_t key = ReadKey();
      if (key == 0) key = TranslateExtendedKey(ReadKey());
      if (key == kKeyEscape) return false;
      if (key == kKeyEnter || key == 'M' || key == 'm') {
        x = Crosshair.x;
        y = Crosshair.y;
        return true;
      }
      MoveCrosshairByKey(key);
    } else if (MousePresent && TrackMouse()) {
      x = MouseX;
      y = MouseY;
      return true;
    }
  }
}

}  // namespace

void MarkKnownLength() {
  if (HitList.count > 0) {
    ShortBeep();
    return;
  }
  const char* const prompts[2] = {"Known length: mark one end (Escape cancels)",
                                  "Known length: mark the other end           "};
  picture::PicturePoint ends[2];
  for (int i = 0; i < 2; ++i) {
    ShowPrompt(prompts[i]);
    std::int16_t x = 0, y = 0;
    if (!WaitForPoint(x, y)) {
      RedrawTarget();
      return;
    }
    DrawHitMarker(x, y);
    ends[i] = picture::MapScreenToPicture(picture::ShownPicture.view, x, y);
  }
  const bool metric = Calibration.system == Metric;
  GotoXY(1, ScreenGeometry.promptRow);
  const double length = AskReal(std::string("Length between the marks in ") +
                                (metric ? "millimetres" : "inches") + " (0 cancels): ");
  RedrawTarget();
  if (!(length > 0)) return;
  const picture::MarkedLength marked{
      ends[0], ends[1], length,
      metric ? picture::LengthUnit::Millimetre : picture::LengthUnit::Inch};
  const picture::PictureScale scale = picture::ScaleFromMarkedLength(marked);
  if (scale.source == picture::ScaleSource::None) {
    ShortBeep();
    return;
  }
  picture::ShownPicture.scale = scale;
  ++picture::ShownPicture.changes;
  std::string reason;
  if (!picture::SaveMarkedLength(picture::ShownPicture.path, picture::ShownPicture.picture, marked,
                                 reason))
    std::fprintf(stderr, "grupmark: the known length is not remembered: %s\n", reason.c_str());
}
