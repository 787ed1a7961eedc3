#include "shell/picture_only_start.h"

#include <langinfo.h>
#include <locale.h>

#include "analysis/calibration.h"
#include "picture_marking/picture_commands.h"
#include "picture_marking/shown_picture.h"
#include "platform/machine/console.h"
#include "platform/machine/dropped_files.h"
#include "platform/machine/graph.h"
#include "shell/prompts.h"

namespace {

// The unit of the user's locale: inches where LC_MEASUREMENT is the US one.
MeasuringSystem LocaleUnit() {
  const locale_t user = newlocale(LC_MEASUREMENT_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return Metric;
  const char* measurement = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, user);
  const bool inches = measurement != nullptr && measurement[0] == 2;
  freelocale(user);
  return inches ? 1 : Metric;
}

// Takes a picture dropped on the title screen, or at the measuring-system question before its
// first key; true when one was opened.
bool TakePictureDroppedAtTheQuestion() {
  if (!DroppedFileWaiting()) ShowMeasuringSystemMenu();
  for (;;) {
    while (!KeyPressed() && !DroppedFileWaiting()) {
    }
    if (!DroppedFileWaiting()) return false;
    if (OpenDroppedPicture(TakeDroppedFile())) return true;
    ShortBeep();
    ShowMeasuringSystemMenu();
  }
}

}  // namespace

void CalibrateOrStartOnPicture() {
  if (!ReadUsableCalibration() && (ShownPicture.shown || TakePictureDroppedAtTheQuestion())) {
    ClearDevice();
    UseUnitWithoutCalibration(ShownPicture.hasUnit ? ShownPicture.unit : LocaleUnit());
    return;
  }
  LoadOrAskCalibration();
}
