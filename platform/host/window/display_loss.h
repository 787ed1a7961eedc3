// A lost connection to the X server ends the run as closing the window does: the exit handlers
// run, the goodbye line is written and the code is 255, where Xlib would end the process with 1
// and leave the exit handlers unrun.
#pragma once

// Watches the display SDL has opened (nothing to do on other video drivers).
void WatchForLostDisplay();
// True once the connection is gone: the window's shutdown then makes no SDL or X call, which
// would wait or fail on it.
bool DisplayLost();
