/*
 * Tries to show a dropped picture; a refused drop or a failed open ends in a 440 Hz beep that
 * holds the caller for 10 ms.
 */
#include "platform/host/picture_drop.h"

#include <cstdio>

#include "picture/shown_picture.h"
#include "platform/machine/host.h"

namespace {

void ShortBeep() {
  HostTone(440);
  HostDelay(10);
  HostTone(0);
}

}  // namespace

void DropPicture(const std::string& path) {
  std::string reason;
  if (!picture::ShownPicture.dropsAccepted) {
    ShortBeep();
  } else if (!picture::OpenShownPicture(path, reason)) {
    std::fprintf(stderr, "grupmark: %s: %s\n", path.c_str(), reason.c_str());
    ShortBeep();
  }
}
