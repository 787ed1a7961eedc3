// One running instance for each directory: an advisory lock on the current directory itself,
// so that no file is made for it and a killed instance leaves nothing behind.
#pragma once

// Takes the lock for the rest of the process. False only when another process holds it; a
// directory that cannot be opened or locked refuses nobody.
bool LockWorkingDirectory();
// Lets go of the lock (a fresh run in the same process).
void ReleaseWorkingDirectory();
