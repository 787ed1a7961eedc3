#include "platform/machine/adapters.h"

#include "platform/machine/graph.h"
#include "platform/machine/video.h"

namespace {

// aspect: y radius per x radius of a round circle on a 4:3 screen, rounded to 4 places.
const AdapterInfo kAdapters[] = {
    {Adapter::None, "none", 0, 0, 0, 1.0, kTextModeByte, 0, 16, 0, 0},
    {Adapter::Cga, "CGA", 640, 200, 1, 0.4167, 0x06, 0, 8, CGA, 4},
    {Adapter::Ega, "EGA", 640, 350, 15, 0.7292, 0x10, 24, 14, EGA, 1},
    {Adapter::Vga, "VGA", 640, 480, 15, 1.0, 0x12, 24, 16, VGA, 2},
    // The Hercules BIOS has no graphics mode: the mode byte stays at the text mode 7.
    {Adapter::Herc, "Herc", 720, 348, 1, 0.6444, 0x07, 0, 14, HercMono, 0},
    {Adapter::Att, "ATT", 640, 400, 1, 0.8333, 0x40, 24, 16, ATT400, 5},
    {Adapter::Pc3270, "PC3270", 720, 350, 1, 0.6481, 0x40, 24, 14, PC3270, 0},
};

}  // namespace

const AdapterInfo& AdapterData(Adapter adapter) {
  for (const AdapterInfo& info : kAdapters)
    if (info.adapter == adapter) return info;
  return kAdapters[0];
}
