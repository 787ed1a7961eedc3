// Files dropped on the screen by the user: input the host queues as it queues keys. What a
// dropped file means is the program's to decide, when it looks for it.
#pragma once

#include <string>

// The host: a file was dropped.
void QueueDroppedFile(const std::string& path);
// True when a dropped file waits.
bool DroppedFileWaiting();
// The oldest dropped file, taken from the queue; empty when none waits.
std::string TakeDroppedFile();
// Forgets the files that wait.
void ClearDroppedFiles();
