#include "analysis/session_report.h"

#include "analysis/calibration.h"
#include "analysis/hit_recording.h"
#include "analysis/target_setup.h"
#include "platform/machine/text_file.h"

namespace {

TextFile gSessionFile;

// Room for the longest report, so that each report reaches the file in one write and a kill
// or a full disk never leaves part of one.
constexpr std::size_t kReportBufferSize = 16384;

void WriteStatisticLine(const char* label, double length) {
  Write(gSessionFile, label + FormatLengthAndMoa(length));
  WriteLn(gSessionFile);
  IOCheck();
}

}  // namespace

void OpenSessionFile() {
  Assign(gSessionFile, "session.inf");
  SetTextBuf(gSessionFile, kReportBufferSize);
  // The reports of an earlier run are kept: the file is created empty under its own name once
  // they have moved to the next free session-NNNN.inf.
  KeepAside(gSessionFile, "session-", ".inf");
  IOCheck();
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
  // A finished report reaches the disk at once, in one write, so a crash or a kill loses no
  // group; a write refused part-way leaves the file as it was before the report.
  Flush(gSessionFile);
  IOCheck();
}

void CloseSessionFile() {
  Close(gSessionFile);
  IOResult();
}

void ForgetSessionFile() {
  Forget(gSessionFile);
}
