/*
 * Inputs are stamped and held in memory as they are taken, then written just ahead of the line of
 * the next frame sent, so the probe writes no file between an input and its frame.
 */
#include "platform/host/window/latency_probe.h"

#include <cstdio>
#include <vector>

#include "platform/host/clock.h"

namespace {

struct ProbeEvent {
  ProbeInput kind;
  int code;
  long long takenNs;
};

struct ProbeState {
  std::FILE* file = nullptr;
  int presents = 0;
  std::vector<ProbeEvent> pending;  // taken since the last frame sent
};
ProbeState Probe;

}  // namespace

void LatencyProbeOpen(const char* path) {
  if (Probe.file != nullptr) std::fclose(Probe.file);
  // A failed open leaves null here, which keeps the probe off.
  Probe.file = std::fopen(path, "a");
  Probe.presents = 0;
  Probe.pending.clear();
}

bool LatencyProbeOn() {
  return Probe.file != nullptr;
}

void ProbeInputTaken(ProbeInput kind, int code) {
  if (Probe.file != nullptr) Probe.pending.push_back(ProbeEvent{kind, code, MonotonicNs()});
}

void ProbeFrameSent(long long startNs, long long beforeNs, long long afterNs, int pixels,
                    int rectangles) {
  if (Probe.file == nullptr) return;
  // Indexed by ProbeInput's value, so the order must match the enum's.
  static const char* const kNames[] = {"key", "motion", "button"};
  for (const ProbeEvent& e : Probe.pending)
    std::fprintf(Probe.file, "event %s %d %lld\n", kNames[static_cast<int>(e.kind)], e.code,
                 e.takenNs);
  Probe.pending.clear();
  std::fprintf(Probe.file, "present %d %lld %lld %lld %d %d\n", ++Probe.presents, startNs, beforeNs,
               afterNs, pixels, rectangles);
  // Flushed at each frame, so a run ended by _Exit keeps its lines.
  std::fflush(Probe.file);
}
