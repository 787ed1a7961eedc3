// The session report file session.inf.
#pragma once

// Creates session.inf empty and keeps it open; stops the program when it cannot. A session.inf
// that holds reports of an earlier run is renamed to the next free session-NNNN.inf first.
void OpenSessionFile();
// Appends the report of the current group; on disk, whole, when it returns.
void WriteSessionReport();
// Closes the file, discarding any error.
void CloseSessionFile();
// Lets go of the file without writing what is buffered (a fresh run in the same process).
void ForgetSessionFile();
