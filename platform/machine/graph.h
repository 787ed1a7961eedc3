// The graphics kernel: driver registration, detection, drawing, images and the error table.
// Coordinates are pixels, x to the right and y downwards; everything is clipped to the screen.
#pragma once

#include <string>

// Drivers linked into the program, in registration order.
enum class LinkedDriver { EgaVga, Cga, Herc, Pc3270, Att };

// Driver codes for InitGraph and detection.
inline constexpr int Detect = 0;
inline constexpr int CGA = 1;
inline constexpr int EGA = 3;
inline constexpr int HercMono = 7;
inline constexpr int ATT400 = 8;
inline constexpr int VGA = 9;
inline constexpr int PC3270 = 10;

// GraphResult codes used here.
inline constexpr int grOk = 0;
inline constexpr int grNoInitGraph = -1;
inline constexpr int grNotDetected = -2;
inline constexpr int grInvalidDriver = -4;
inline constexpr int grError = -11;

// Line styles.
inline constexpr int SolidLn = 0;
inline constexpr int DottedLn = 1;
inline constexpr int CenterLn = 2;
inline constexpr int DashedLn = 3;

// PutImage modes.
inline constexpr int CopyPut = 0;
inline constexpr int XORPut = 1;
inline constexpr int OrPut = 2;
inline constexpr int AndPut = 3;
inline constexpr int NotPut = 4;

// Registers a linked driver: its driver number, or a negative result on failure.
int RegisterBGIdriver(LinkedDriver driver);
// driver Detect: finds the adapter and opens its highest mode, setting driver and mode.
// The outcome is left for GraphResult.
void InitGraph(int& driver, int& mode, const std::string& path);
// Returns the last error code and resets it to grOk.
int GraphResult();
std::string GraphErrorMsg(int code);
// Back to the text mode that was active before InitGraph; grNoInitGraph when not open.
void CloseGraph();

int GetMaxX();
int GetMaxY();
int GetMaxColor();

// Whole screen to colour 0, current position (0, 0).
void ClearDevice();
// style SolidLn, DottedLn, CenterLn or DashedLn; thickness 1.
void SetLineStyle(int style, unsigned pattern, int thickness);
void Line(int x1, int y1, int x2, int y2);
// Filled with the fill colour, no outline.
void Bar(int x1, int y1, int x2, int y2);
void PutPixel(int x, int y, int color);
int GetPixel(int x, int y);
// y radius = r x the mode's aspect ratio.
void Circle(int x, int y, int radius);
// Arc from start to end angle, degrees counter-clockwise from +x; always solid.
void Ellipse(int x, int y, int startAngle, int endAngle, int xRadius, int yRadius);

// Bytes that GetImage needs for the inclusive rectangle.
unsigned ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, void* bitmap);
// Not drawn when the left or top edge is off the screen or the right edge passes GetMaxX;
// cut at the bottom edge.
void PutImage(int x, int y, const void* bitmap, int mode);
