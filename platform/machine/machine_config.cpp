/*
 * Holds the one shared machine configuration, starting from the record's defaults.
 */
#include "platform/machine/machine_config.h"

MachineConfigRecord MachineConfig;
