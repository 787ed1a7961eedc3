// The window's latency probe, for the benchmark; off unless LatencyProbeOpen is called before
// the window starts. It appends to the file, each line when the frame after it is sent:
//   event K C T            an input event that changed the machine's input, taken from SDL's
//                          queue at CLOCK_MONOTONIC T ns: K key (C its SDL keycode), motion or
//                          button (C 0)
//   present N S B T X R    the Nth frame (from 1): the device began making it at S, handed it
//                          to the display at B and the display had it at T (ns, as above); X
//                          pixels of the screen in R rectangles converted and sent
#pragma once

void LatencyProbeOpen(const char* path);
bool LatencyProbeOn();

enum class ProbeInput { Key, Motion, Button };
// The two hooks of the window: an input event taken, and a frame sent.
void ProbeInputTaken(ProbeInput kind, int code);
void ProbeFrameSent(long long startNs, long long beforeNs, long long afterNs, int pixels,
                    int rectangles);
