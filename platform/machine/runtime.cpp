// The run time's end of the program: the exit-handler chain, run-time errors, the heap and
// Ctrl-Break.
#include "platform/machine/runtime.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/file_replacement.h"
#include "platform/machine/console.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine_reset.h"
#include "platform/machine/number_forms.h"
#include "platform/machine/text_file.h"

#if defined(__SANITIZE_ADDRESS__)
#define GRUPMARK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRUPMARK_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef GRUPMARK_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

ExitProcedure ExitProc = nullptr;
int ExitCode = 0;
ProcessEnd ProcessEndHook = nullptr;

namespace {

volatile sig_atomic_t gBreakPending = 0;
bool gEnding = false;
int gErrorCode = 0;
unsigned long gErrorAddress = 0;
long gHeapLimit = -1;
long gHeapUsed = 0;

// Every heap block handed out; never given back while the program runs.
std::vector<void*>& HeapBlocks() {
  static auto* blocks = new std::vector<void*>;
  return *blocks;
}

extern "C" void OnTerminationSignal(int) {
  gBreakPending = 1;
  HostBreakRaised();
}

// The error location as segment:offset of the code address relative to the program's image,
// so that it stays the same from run to run.
unsigned long CodeOffset(void* address) {
  Dl_info info{};
  if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fbase != nullptr)
    return static_cast<unsigned long>(static_cast<char*>(address) -
                                      static_cast<char*>(info.dli_fbase));
  return reinterpret_cast<unsigned long>(address);
}

std::string Hex4(unsigned long value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 15];
    value >>= 4;
  }
  return text;
}

[[noreturn]] void Terminate() {
  gEnding = true;
  while (ExitProc != nullptr) {
    ExitProcedure handler = ExitProc;
    ExitProc = nullptr;
    IOResult();
    handler();
  }
  if (gErrorCode != 0) {
    std::string code = FormatInteger(gErrorCode, 0);
    while (code.size() < 3) code.insert(code.begin(), '0');
    WriteLn("Runtime error " + code + " at " + Hex4(gErrorAddress >> 16) + ":" +
            Hex4(gErrorAddress & 0xFFFF) + ".");
  }
  std::fflush(stdout);
  common::DiscardUnfinishedReplacements();
  HostShutdown();
  std::fflush(stdout);
  if (ProcessEndHook != nullptr) ProcessEndHook(ExitCode);
#ifdef GRUPMARK_ADDRESS_SANITIZER
  // _Exit skips the leak check that the sanitizer makes at a normal exit.
  __lsan_do_leak_check();
#endif
  std::_Exit(ExitCode);
}

// Descriptors 0 to 2 that the process was started without are opened on /dev/null, so that no
// file or display connection opened later takes one of them and receives the console's text.
void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

void RuntimeStart() {
  OpenMissingStandardDescriptors();
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A write past the file size limit then fails like a full disk, with run-time error 101.
  signal(SIGXFSZ, SIG_IGN);
  // A shell without job control starts a command in the background ignoring SIGQUIT, and the
  // program would never end on it: it ends as the signal says, wherever it was started.
  signal(SIGQUIT, SIG_DFL);
}

void Halt(int code) {
  ExitCode = code;
  Terminate();
}

void RunError(int code) {
  if (gErrorCode == 0) {
    gErrorCode = code;
    gErrorAddress = CodeOffset(__builtin_return_address(0));
  }
  ExitCode = code;
  Terminate();
}

void* GetMem(std::size_t size) {
  if (gHeapLimit >= 0 && (size > static_cast<std::size_t>(gHeapLimit) ||
                          gHeapUsed > gHeapLimit - static_cast<long>(size)))
    RunError(203);
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) RunError(203);
  HeapBlocks().push_back(block);
  gHeapUsed += static_cast<long>(size);
  return block;
}

void SetHeapLimit(long limit) {
  gHeapLimit = limit;
  gHeapUsed = 0;
}

void RaiseBreak() {
  gBreakPending = 1;
  HostBreakRaised();
}

bool BreakPending() {
  return gBreakPending != 0;
}

void CheckBreak() {
  if (gBreakPending == 0 || gEnding) return;
  gBreakPending = 0;
  ClearKeyBuffer();
  Write("^C\r\n");
  Halt(255);
}

void ResetRuntime() {
  ExitProc = nullptr;
  ExitCode = 0;
  gBreakPending = 0;
  gEnding = false;
  gErrorCode = 0;
  gErrorAddress = 0;
  gHeapLimit = -1;
  gHeapUsed = 0;
  for (void* block : HeapBlocks()) std::free(block);
  HeapBlocks().clear();
}
