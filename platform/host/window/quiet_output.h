// Keeps the messages of the libraries behind SDL (X, Wayland, D-Bus, ALSA) and SDL's own log
// off the user's terminal while the window and its sound are opened and closed.
#pragma once

// Standard error goes to /dev/null until the matching RestoreStandardError; returns what
// that needs (-1 when nothing was changed). Pairs may nest.
int SilenceStandardError();
void RestoreStandardError(int saved);
// SDL's log goes nowhere.
void SilenceSdlLog();
