/*
 * Starts the run time, the device and the console, in that order.
 */
#include "platform/platform.h"

#include "platform/console.h"
#include "platform/device.h"
#include "platform/runtime.h"

void PlatformStart() {
  RuntimeStart();
  DeviceStart();
  ConsoleStart();
}
