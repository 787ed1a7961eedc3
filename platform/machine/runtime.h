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

// Starts the run time: descriptors 0 to 2 opened on /dev/null when the process has none, signal
// handlers (SIGINT, SIGTERM, SIGHUP raise Ctrl-Break; SIGPIPE and SIGXFSZ are ignored, so a
// failed write is an I/O error; SIGQUIT ends the program even when it came ignored).
void RuntimeStart();

// For the whole-program fuzz target, which runs the program again and again in one process:
// when set, called with the exit code in place of ending the process. It must not return (it
// throws). Not cleared by the machine's reset.
using ProcessEnd = void (*)(int code);
extern ProcessEnd ProcessEndHook;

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
