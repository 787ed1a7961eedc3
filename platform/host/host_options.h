// Settings for the host, filled by main before the platform starts.
#pragma once

struct HostOptionsRecord {
  int windowScale = 0;  // the window at this whole multiple of 640 x 480; 0: chosen at start
};
extern HostOptionsRecord HostOptions;
