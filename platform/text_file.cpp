// Placeholder: replaced by the real text files.
#include "platform/text_file.h"

#include "platform/runtime.h"

static int gPending = 0;
// Reading the error also clears it, so a second call in a row returns 0.
int IOResult() {
  int c = gPending;
  gPending = 0;
  return c;
}
void IOCheck() {
  // IOResult runs before RunError is entered, so nothing is pending by the time the program starts
  // to end.
  if (gPending != 0) RunError(IOResult());
}
void SetIOError(int code) {
  // The first error wins: 2 followed by 5 stays 2 until IOResult clears it.
  if (gPending == 0) gPending = code;
}
int PendingIOError() { return gPending; }
void Assign(TextFile& f, std::string_view name) { f.name = name; }
void Rewrite(TextFile&) {}
void RewriteReplacing(TextFile&) {}
void Reset(TextFile&) { SetIOError(kFileNotFound); }
void Close(TextFile&) {}
void Flush(TextFile&) {}
long ReadInteger(TextFile&) { return 0; }
double ReadReal(TextFile&) { return 0; }
void ReadLn(TextFile&) {}
void Write(TextFile&, std::string_view) {}
void WriteInteger(TextFile&, long, int) {}
void WriteFixed(TextFile&, double, int, int) {}
void WriteScientific(TextFile&, double) {}
void WriteLn(TextFile&) {}
void DiscardUnfinishedReplacements() {}
