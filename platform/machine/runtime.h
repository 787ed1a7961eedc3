// The run time: halting through the exit-handler chain, run-time errors, the heap and
// Ctrl-Break.
#pragma once

#include <cstddef>

// One link of the exit-handler chain. A handler that wants the chain to go on puts the link it
// replaced back into ExitProc before it returns.
using ExitProcedure = void (*)();

// Head of the exit-handler chain; nullptr when no handler is installed.
extern ExitProcedure ExitProc;

// The code the process ends with.
extern int ExitCode;

// Starts the run time: signal handlers (SIGINT, SIGTERM, SIGHUP raise Ctrl-Break).
void RuntimeStart();

// Ends the program: runs the exit-handler chain, each handler once with the pending I/O error
// cleared before it, then the run time's own end, and exits with code.
[[noreturn]] void Halt(int code);

// Ends the program with a run-time error: the exit-handler chain runs, then
// "Runtime error NNN at SSSS:OOOO." is written and the process exits with code.
[[noreturn]] void RunError(int code);

// A heap block of size bytes, never given back. Run-time error 203 when the heap is exhausted.
void* GetMem(std::size_t size);

// For tests: the heap holds at most limit bytes from now on (negative: no limit).
void SetHeapLimit(long limit);

// Ctrl-Break. RaiseBreak is safe to call from a signal handler.
void RaiseBreak();
bool BreakPending();

// When Ctrl-Break is pending: empties the key buffer, writes "^C" and a line end to the console
// and halts with 255. Called by the console at every key read, key-waiting test and output.
void CheckBreak();
