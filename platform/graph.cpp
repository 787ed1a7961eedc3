// Placeholder: replaced by the real graphics kernel.
#include "platform/graph.h"

#include "platform/device.h"
#include "platform/machine.h"

// Holds the outcome of the last InitGraph or CloseGraph until GraphResult reads it.
static int gResult = 0;
// One is added so that a driver of value 0 answers 1, not 0.
int RegisterBGIdriver(LinkedDriver driver) { return static_cast<int>(driver) + 1; }
void InitGraph(int&, int&, const std::string&) { gResult = grNotDetected; }
int GraphResult() {
  int r = gResult;
  // Reading clears the result: after a failed InitGraph the first call returns grNotDetected and
  // the next 0.
  gResult = 0;
  return r;
}
std::string GraphErrorMsg(int) { return "Graphics error"; }
void CloseGraph() { gResult = grNoInitGraph; }
int GetMaxX() { return 639; }
int GetMaxY() { return 479; }
int GetMaxColor() { return 15; }
void ClearDevice() {}
void SetLineStyle(int, unsigned, int) {}
void Line(int, int, int, int) {}
void Bar(int, int, int, int) {}
void PutPixel(int, int, int) {}
int GetPixel(int, int) { return 0; }
void Circle(int, int, int) {}
void Ellipse(int, int, int, int, int, int) {}
unsigned ImageSize(int, int, int, int) { return 4; }
// Leaves the caller's buffer as it was, whatever ImageSize answered.
void GetImage(int, int, int, int, void*) {}
void PutImage(int, int, const void*, int) {}
void DrawGlyphCell(int, int, std::uint8_t, int, int) {}
void ScrollGraphicsText(int, int, int) {}
