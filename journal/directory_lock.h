// One running instance for each directory: an advisory lock on the current directory itself,
// so that no file is made for it and a killed instance leaves nothing behind. Where the file
// system has no locks, the lock file grupmark.lock names the holder (its host, process and the
// moment that process started) and is removed at the end; one whose holder is gone is taken
// over. When the lock cannot be had for any other reason, the program does not run.
#pragma once

#include <string>

inline constexpr char kLockFileName[] = "grupmark.lock";

// Takes the lock for the rest of the process. Empty when it is taken; otherwise why not, as a
// line for standard error: "Grupmark is already running in this directory.", or the reason.
std::string LockWorkingDirectory();
// Lets go of the lock, removing the lock file (the end of the run, or a fresh run in the same
// process).
void ReleaseWorkingDirectory();
