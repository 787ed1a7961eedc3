#include "analysis/session_report.h"

#include <unistd.h>

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "platform/machine/text_file.h"

namespace {

TextFile gSessionFile;

void WriteStatisticLine(const char* label, double length) {
  Write(gSessionFile, label + FormatLengthAndMoa(length));
  WriteLn(gSessionFile);
  IOCheck();
}

}  // namespace

void OpenSessionFile() {
  Assign(gSessionFile, "session.inf");
  Rewrite(gSessionFile);
  IOCheck();
}

void WriteSessionReport() {
  const bool metric = Calibration.system == Metric;
  const GroupStatsRecord& g = GroupStats;
  WriteLn(gSessionFile);
  IOCheck();
  Write(gSessionFile, TargetSetup.comments);
  WriteLn(gSessionFile);
  IOCheck();
  Write(gSessionFile, "Range: ");
  IOCheck();
  TargetSetup.range /= LengthUnitsPerRangeUnit();
  WriteFixed(gSessionFile, TargetSetup.range, 6, 2);
  Write(gSessionFile, metric ? " metres." : " yards.");
  WriteLn(gSessionFile);
  IOCheck();
  WriteInteger(gSessionFile, HitList.count, 0);
  Write(gSessionFile, " impacts measured in this group");
  WriteLn(gSessionFile);
  IOCheck();
  WriteLn(gSessionFile);
  IOCheck();
  Write(gSessionFile,
        metric ? "                           MM     MOA" : "                         INCHES   MOA");
  WriteLn(gSessionFile);
  IOCheck();
  WriteStatisticLine("Ave. Windage Error:    ", g.aveWindage);
  WriteStatisticLine("Ave. Elevation Error:  ", g.aveElevation);
  WriteStatisticLine("Center from Aim Point: ", g.centerFromAim);
  WriteStatisticLine("Group Mean Radius:     ", g.meanRadius);
  WriteStatisticLine("Extreme Radius:        ", g.extremeRadius);
  WriteStatisticLine("Extreme Spread:        ", g.extremeSpread);
  WriteStatisticLine("Horizontal Spread:     ", g.horizontalSpread);
  WriteStatisticLine("Vertical Spread:       ", g.verticalSpread);
  WriteStatisticLine("Average String Length: ", g.aveStringLength);
  Write(gSessionFile, "Total String Length:  ");
  WriteFixed(gSessionFile, g.totalStringLength, 8, 2);
  Write(gSessionFile, ";   N/A");
  WriteLn(gSessionFile);
  IOCheck();
  // A finished report reaches the disk at once, so a crash or a kill loses no group.
  Flush(gSessionFile);
  IOCheck();
}

void CloseSessionFile() {
  Close(gSessionFile);
  IOResult();
}

void ForgetSessionFile() {
  if (gSessionFile.fd >= 0) close(gSessionFile.fd);
  gSessionFile = TextFile{};
}
