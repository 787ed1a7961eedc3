/*
 * Resets the host, the configuration and then each module in turn; calibratedScale is lost too and
 * needs setting again.
 */
#include "platform/machine/machine_reset.h"

#include "platform/machine/dropped_files.h"
#include "platform/machine/host.h"
#include "platform/machine/machine_config.h"

void ResetMachine() {
  HostReset();
  MachineConfig = MachineConfigRecord{};
  ResetVideo();
  ResetKeyboard();
  ClearDroppedFiles();
  ResetMouseDriver();
  ResetGraph();
  ResetConsole();
  ResetTextFiles();
  ResetRuntime();
}
