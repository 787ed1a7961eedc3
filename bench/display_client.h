// The benchmark's own client of an X display: it types and moves the pointer as a user's
// keyboard and mouse do (XTEST), and sees each frame of a program's window when the server has
// drawn it (DAMAGE), timed by CLOCK_MONOTONIC as the programs' own clocks are. One program
// runs on each display: every frame drawn on its screen is that program's.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct DisplayClient;

// Connects to the display; nullptr, with the reason, when it or an extension is missing.
DisplayClient* ClientOpen(const std::string& display, std::string& reason);
void ClientClose(DisplayClient* client);

// The mapped top-level window of process pid (its _NET_WM_PID), waited for at most limitS
// seconds; 0 when none appeared. It is raised and given the keyboard's focus, and motions go
// to its pixels from then on.
unsigned long ClientAwaitWindow(DisplayClient& client, pid_t pid, double limitS);

// Presses or releases the key of an X keysym name ("6", "space", "plus"), with Shift where the
// keyboard needs it; the time the event went to the server.
long long ClientKey(DisplayClient& client, const char* keysym, bool press);
// Moves the pointer to (x, y) of the window; the time the event went to the server.
long long ClientMotion(DisplayClient& client, int x, int y);

// A frame as the server drew it: one drawing request's damage to the screen.
struct SeenFrame {
  long long ns = 0;  // when the last of its damage reached this client
};
// Reads what the server sends until untilNs, each frame stamped as it arrives; the frames seen
// since the last call.
std::vector<SeenFrame> ClientFrames(DisplayClient& client, long long untilNs);
