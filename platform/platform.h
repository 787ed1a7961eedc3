// Starts the platform in the order the program expects: run time, console, graphics kernel.
#pragma once

void PlatformStart();
