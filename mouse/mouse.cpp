/*
 * Talks to the DOS mouse driver through interrupt 33h and keeps position, limits and buttons in
 * global variables. MouseInit must come first: it sets the BIOS offsets that MouseSetDefaults
 * reads, then MouseReset derives the limits and looks for a driver. From then on MousePoll
 * refreshes the state and sets the click latch, which MouseClicked reads and empties. Without a
 * driver MousePoll changes nothing, while MouseMoveTo still moves the stored position.
 */
#include "mouse/mouse.h"

#include "platform/machine/dos.h"

namespace {

// The limits and cells before the BIOS data area is read: CGA's 640 x 200 and 80 x 25.
constexpr std::int16_t kDefaultMaxX = 639, kDefaultMaxY = 199, kDefaultCell = 8;
constexpr std::int16_t kDefaultColumns = 80, kDefaultRows = 25;

}  // namespace

bool MousePresent = false;
std::int16_t MouseX = 0, MouseY = 0;
std::int16_t MouseMinX = 0, MouseMinY = 0, MouseMaxX = kDefaultMaxX, MouseMaxY = kDefaultMaxY;
std::int16_t MouseCellWidth = kDefaultCell, MouseCellHeight = kDefaultCell;
std::int16_t MouseColumns = kDefaultColumns, MouseRows = kDefaultRows;
std::uint16_t MouseLastButtons = 0;
bool MouseClickLatch = false;

namespace {

// BIOS data area: video mode byte, text columns word, last text row byte.
constexpr std::uint16_t kBiosSegment = 0x40;
// Zero until MouseInit; MouseClearState leaves them alone. MouseSetDefaults run before that would
// read the wrong BIOS bytes.
std::uint16_t gVideoModeOffset = 0, gColumnsOffset = 0, gLastRowOffset = 0;

// A vector that points at a bare IRET is a handler that does nothing, so it counts as no driver.
constexpr std::uint8_t kIretOpcode = 0xCF;

void CallDriver(Registers& regs) {
  Intr(0x33, regs);
}

}  // namespace

void MouseClearState() {
  MousePresent = false;
  MouseX = MouseY = 0;
  MouseMinX = MouseMinY = 0;
  MouseMaxX = kDefaultMaxX;
  MouseMaxY = kDefaultMaxY;
  MouseCellWidth = MouseCellHeight = kDefaultCell;
  MouseColumns = kDefaultColumns;
  MouseRows = kDefaultRows;
  MouseLastButtons = 0;
  MouseClickLatch = false;
}

void MouseInit() {
  gVideoModeOffset = 0x49;
  gColumnsOffset = 0x4A;
  gLastRowOffset = 0x84;
  MouseReset();
}

void MouseSetDefaults() {
  MouseClickLatch = false;
  MouseLastButtons = 0;
  MouseX = 0;
  MouseY = 0;
  MouseMinX = 0;
  MouseMinY = 0;
  MouseMaxX = kDefaultMaxX;
  MouseMaxY = kDefaultMaxY;
  MouseCellWidth = kDefaultCell;
  MouseCellHeight = kDefaultCell;
  const std::uint16_t columns = PeekWord(kBiosSegment, gColumnsOffset);
  MouseColumns = static_cast<std::int16_t>(columns == 0 ? kDefaultColumns : columns);
  const std::uint8_t lastRow = PeekByte(kBiosSegment, gLastRowOffset);
  // The BIOS stores the index of the last row, so 24 means 25 rows; zero means the field is not
  // filled in.
  MouseRows = lastRow == 0 ? kDefaultRows : static_cast<std::uint8_t>(lastRow + 1);
  const std::uint8_t mode = PeekByte(kBiosSegment, gVideoModeOffset);
  // Text modes take their limits from the cells: 80 x 50 gives 640 x 400. Modes not named here
  // keep 639 x 199.
  if (mode < 4 || mode == 7) {
    // Whole products as unsigned 16-bit values: 640 x 200 for 80 x 25, not 639 x 199.
    MouseMaxX =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(MouseColumns * MouseCellWidth));
    MouseMaxY = static_cast<std::int16_t>(static_cast<std::uint16_t>(MouseRows * MouseCellHeight));
  } else if (mode == 0x0F || mode == 0x10) {
    MouseMaxY = 349;
  } else if (mode == 0x11 || mode == 0x12) {
    MouseMaxY = 479;
  }
}

void MouseReset() {
  if (MousePresent) {
    Registers hide;
    hide.ax = 2;
    CallDriver(hide);
  }
  MousePresent = false;
  // Set before the search, so that the early return below still leaves limits that fit the mode.
  MouseSetDefaults();
  Registers vector;
  // DOS function 35h returns the handler of interrupt 33h in ES:BX.
  vector.ax = 0x3533;
  Intr(0x21, vector);
  if ((vector.es == 0 && vector.bx == 0) || PeekByte(vector.es, vector.bx) == kIretOpcode) return;
  Registers reset;
  reset.ax = 0;
  reset.bx = 0;
  CallDriver(reset);
  MousePresent = reset.ax == 0xFFFF;
  if (MousePresent) {
    Registers position;
    position.ax = 3;
    CallDriver(position);
    MouseX = static_cast<std::int16_t>(position.cx);
    MouseY = static_cast<std::int16_t>(position.dx);
  } else {
    MouseX = static_cast<std::int16_t>(MouseMaxX >> 1);
    MouseY = static_cast<std::int16_t>(MouseMaxY >> 1);
  }
}

void MousePoll() {
  if (!MousePresent) return;
  Registers regs;
  regs.ax = 3;
  CallDriver(regs);
  MouseX = static_cast<std::int16_t>(regs.cx);
  MouseY = static_cast<std::int16_t>(regs.dx);
  // Only a change to a non-zero state latches: holding a button does not latch again, and a
  // release leaves the latch as it is.
  if (regs.bx != MouseLastButtons && regs.bx != 0) MouseClickLatch = true;
  MouseLastButtons = regs.bx;
}

bool MouseClicked() {
  const bool clicked = MouseClickLatch;
  MouseClickLatch = false;
  return clicked;
}

void MouseMoveTo(std::int16_t x, std::int16_t y) {
  // With a driver, this value lasts until the next MousePoll, which stores the driver's position
  // without clamping.
  MouseX = x > MouseMaxX ? MouseMaxX : (x < MouseMinX ? MouseMinX : x);
  MouseY = y > MouseMaxY ? MouseMaxY : (y < MouseMinY ? MouseMinY : y);
  if (MousePresent) {
    Registers regs;
    regs.ax = 4;
    regs.cx = static_cast<std::uint16_t>(x);
    regs.dx = static_cast<std::uint16_t>(y);
    CallDriver(regs);
  }
}
