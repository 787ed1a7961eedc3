/*
 * Brings up graphics mode and prepares what the command loop relies on: screen geometry,
 * calibration, sprites, an empty hit list and the session file. The steps depend on each other, so
 * their order matters; a driver or graphics failure ends the program.
 */
#include "shell/graphics_startup.h"

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/session_report.h"
#include "platform/machine/console.h"
#include "platform/machine/graph.h"
#include "platform/machine/runtime.h"
#include "screen/sprites.h"
#include "shell/picture_only_start.h"
#include "shell/screen_geometry.h"
#include "shell/shell.h"

ScreenGeometryRecord ScreenGeometry;

namespace {

struct DriverName {
  LinkedDriver driver;
  const char* name;
};
constexpr DriverName kLinkedDrivers[] = {{LinkedDriver::EgaVga, "EGA/VGA"},
                                         {LinkedDriver::Cga, "CGA"},
                                         {LinkedDriver::Herc, "Herc"},
                                         {LinkedDriver::Pc3270, "PC3270"},
                                         {LinkedDriver::Att, "ATT"}};

}  // namespace

void SetScreenGeometry() {
  ScreenGeometry.maxX = static_cast<std::int16_t>(GetMaxX());
  ScreenGeometry.maxY = static_cast<std::int16_t>(GetMaxY());
  // The size is maxX + 1, so 639 gives centre 320.
  ScreenGeometry.centerX = static_cast<std::int16_t>((ScreenGeometry.maxX + 1) / 2);
  ScreenGeometry.centerY = static_cast<std::int16_t>((ScreenGeometry.maxY + 1) / 2);
  ScreenGeometry.promptRow = static_cast<std::int16_t>(WindowLastRow());
}

void FatalDriverError(const std::string& name) {
  WriteLn("Could not register driver:" + name);
  Halt(1);
}

void StartGraphics() {
  // Installed before the first step that can end the program.
  InstallExitHandler();
  for (const DriverName& linked : kLinkedDrivers)
    if (RegisterBGIdriver(linked.driver) < 0) FatalDriverError(linked.name);
  // Text must not be written straight to text-mode video memory, or it would not show in graphics
  // mode.
  SetDirectVideo(false);
  int driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  int result = GraphResult();
  if (result != grOk) {
    WriteLn("InitGraph error:" + GraphErrorMsg(result));
    Halt(0);
  }
  // Needs graphics mode, and comes before the sprite builders, which take their sizes and
  // positions from it.
  SetScreenGeometry();
  TextColor(15);
  TextBackground(0);
  CalibrateOrStartOnPicture();
  BuildHorizontalLine();
  BuildVerticalLine();
  BuildHitMarker();
  BuildAimMarker();
  HitList.count = 0;
  quitRequested = false;
  OpenSessionFile();
}
