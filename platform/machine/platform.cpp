/*
 * RuntimeStart comes first so that descriptors 0 to 2 are occupied before the host starts.
 */
#include "platform/machine/platform.h"

#include "platform/machine/console.h"
#include "platform/machine/host.h"
#include "platform/machine/machine_config.h"
#include "platform/machine/runtime.h"

void PlatformStart() {
  RuntimeStart();
  HostStart(MachineConfig);
  ConsoleStart();
}
