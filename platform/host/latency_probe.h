// The window's latency probe, for the benchmark; off unless LatencyProbeOpen is called before
// the window starts. It appends to the file, per frame sent to the display:
//   present N T            the Nth present (from 1; the first 16) at CLOCK_MONOTONIC T ns
//   event K C L D P X R    an input event that changed the machine's input, taken from SDL's
//                          queue L ns before the frame went to the display, D ns of them in
//                          the device making the frame; sending it took P ns. K key (C its
//                          SDL keycode), motion or button (C 0); X pixels of the screen in R
//                          rectangles converted and sent
#pragma once

void LatencyProbeOpen(const char* path);
bool LatencyProbeOn();

enum class ProbeInput { Key, Motion, Button };
// The two hooks of the window: an input event taken, and a frame sent.
void ProbeInputTaken(ProbeInput kind, int code);
void ProbeFrameSent(long long startNs, long long beforeNs, long long afterNs, int pixels,
                    int rectangles);
