// Starts the platform in the order the program expects: run time, the host device (which fits
// the machine), console.
#pragma once

void PlatformStart();
