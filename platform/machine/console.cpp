// The console: text output with the BIOS character output's cursor rules, the key buffer's
// reads, the line editor and the number reads of standard input.
#include "platform/machine/console.h"

#include "platform/machine/graphics_text.h"
#include "platform/machine/host.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/machine_reset.h"
#include "platform/machine/number_forms.h"
#include "platform/machine/runtime.h"
#include "platform/machine/text_file.h"
#include "platform/machine/video.h"

namespace {

// Once a line holds this many characters, further ones are neither stored nor echoed; Backspace,
// Escape and Enter still work on a full line.
constexpr std::size_t kMaxLineInput = 126;
// The key-waiting test and the key read block on the host until input comes: nothing else
// changes the machine while the program polls, and Ctrl-Break ends the wait too.
constexpr int kKeyWaitMs = -1;
constexpr int kReadKeyWaitMs = -1;

// The console window, 0-based and inclusive.
int gWindowLeft = 0, gWindowTop = 0, gWindowRight = kTextColumns - 1, gWindowBottom = kTextRows - 1;
// The foreground colour sits in the low four bits and the background in the high ones: 0x07 is
// colour 7 on colour 0.
std::uint8_t gTextAttr = 0x07;

// Standard input's line buffer.
std::string gInputLine;
// Index of the next unread character of gInputLine; it has meaning while gHaveInputLine is true.
std::size_t gInputPos = 0;
// Kept apart from gInputLine being empty, because Enter on an empty line still yields a buffered
// line that ConsoleReadString and ConsoleReadLn must see.
bool gHaveInputLine = false;

int Foreground() {
  return gTextAttr & 0x0F;
}
int Background() {
  return (gTextAttr >> 4) & 0x0F;
}

void ScrollWindowUp() {
  // Rows are copied from the top down so that each one is read before it is overwritten.
  for (int row = gWindowTop; row < gWindowBottom; ++row)
    for (int col = gWindowLeft; col <= gWindowRight; ++col)
      TextScreen.cells[row][col] = TextScreen.cells[row + 1][col];
  for (int col = gWindowLeft; col <= gWindowRight; ++col)
    TextScreen.cells[gWindowBottom][col] = TextCell{' ', gTextAttr};
  // The cells are kept current in both modes, but over graphics the picture lives in the
  // framebuffer and has to be scrolled as well.
  if (Video.graphics)
    ScrollGraphicsText(gWindowTop, gWindowBottom, Background());
  else
    MarkTextChanged();
}

// Keeps the column, so a new line at the left edge needs "\r\n". On the window's bottom row the
// text scrolls and the cursor stays where it is.
void LineFeed() {
  if (TextScreen.cursorRow < gWindowBottom)
    ++TextScreen.cursorRow;
  else
    ScrollWindowUp();
}

void PutCharacter(std::uint8_t ch) {
  switch (ch) {
    case '\r':
      TextScreen.cursorColumn = gWindowLeft;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      // Moves without erasing and stops at the window's left edge. Erasing a character therefore
      // takes "\b \b", as the line editor sends.
      if (TextScreen.cursorColumn > gWindowLeft) --TextScreen.cursorColumn;
      return;
    // The bell code is swallowed: it fills no cell and does not move the cursor.
    case 7:
      return;
    default:
      break;
  }
  int col = TextScreen.cursorColumn, row = TextScreen.cursorRow;
  TextScreen.cells[row][col] = TextCell{ch, gTextAttr};
  if (Video.graphics)
    DrawGlyphCell(col, row, ch, Foreground(), Background());
  else
    MarkTextChanged();
  // The wrap comes right after the last column is filled, not before the next character. In the
  // full window a character at column 79 makes it 80, so the cursor goes to column 0 of the next
  // row, and one in the bottom right cell scrolls at once.
  if (++TextScreen.cursorColumn > gWindowRight) {
    TextScreen.cursorColumn = gWindowLeft;
    LineFeed();
  }
}

void Echo(std::string_view text) {
  Write(text);
}

// The line editor: echo, Backspace, Escape, Enter; extended keys are ignored.
std::string ReadEditedLine() {
  std::string line;
  for (;;) {
    std::uint8_t key = ReadKey();
    if (key == 0) {
      // An extended key is 0 followed by its scan code. The second code must be consumed here, or
      // it would be taken as typed text: 72 would add an "H".
      ReadKey();
      continue;
    }
    if (key == 13) {
      Echo("\r\n");
      return line;
    }
    if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        Echo("\b \b");
      }
      continue;
    }
    if (key == 27) {
      while (!line.empty()) {
        line.pop_back();
        Echo("\b \b");
      }
      continue;
    }
    // The control codes not handled above are dropped before they can reach the line or the
    // screen.
    if (key < 32) continue;
    if (line.size() < kMaxLineInput) {
      line.push_back(static_cast<char>(key));
      Echo(std::string_view(reinterpret_cast<const char*>(&key), 1));
    }
  }
}

// Blocks in the line editor until Enter when no line is buffered; otherwise it leaves the line and
// the read position alone, so successive reads share one line.
void EnsureInputLine() {
  if (gHaveInputLine) return;
  gInputLine = ReadEditedLine();
  gInputPos = 0;
  gHaveInputLine = true;
}

bool IsSeparator(char c) {
  // Without the cast, codes from 128 up would be negative where char is signed and would count as
  // separators.
  return static_cast<unsigned char>(c) <= ' ';
}

// The next token of standard input; an empty line waits for more.
std::string NextToken() {
  for (;;) {
    EnsureInputLine();
    while (gInputPos < gInputLine.size() && IsSeparator(gInputLine[gInputPos])) ++gInputPos;
    if (gInputPos < gInputLine.size()) break;
    // Nothing but separators was left, so the line is given up and the next pass reads a new one.
    gHaveInputLine = false;
  }
  std::size_t start = gInputPos;
  while (gInputPos < gInputLine.size() && !IsSeparator(gInputLine[gInputPos])) ++gInputPos;
  // The separator after the token stays in the buffer, so a following ConsoleReadString starts
  // with it.
  return gInputLine.substr(start, gInputPos - start);
}

}  // namespace

// Restores this module's own variables and leaves the cells and cursor of TextScreen alone, which
// ConsoleStart does reset.
void ResetConsole() {
  gWindowLeft = 0;
  gWindowTop = 0;
  gWindowRight = kTextColumns - 1;
  gWindowBottom = kTextRows - 1;
  gTextAttr = 0x07;
  gInputLine.clear();
  gInputPos = 0;
  gHaveInputLine = false;
}

void ConsoleStart() {
  gWindowLeft = 0;
  gWindowTop = 0;
  gWindowRight = kTextColumns - 1;
  gWindowBottom = kTextRows - 1;
  // Set before the cells are blanked, since each blank carries the attribute.
  gTextAttr = 0x07;
  for (auto& row : TextScreen.cells)
    for (auto& cell : row) cell = TextCell{' ', gTextAttr};
  TextScreen.cursorColumn = 0;
  TextScreen.cursorRow = 0;
  gHaveInputLine = false;
  MarkTextChanged();
}

void GotoXY(int column, int row) {
  int col0 = gWindowLeft + column - 1, row0 = gWindowTop + row - 1;
  // A position outside the window is ignored and the cursor stays. In the full window (80, 25)
  // becomes cell (79, 24), while column 81 returns here.
  if (column < 1 || row < 1 || col0 > gWindowRight || row0 > gWindowBottom) return;
  TextScreen.cursorColumn = col0;
  TextScreen.cursorRow = row0;
  if (!Video.graphics) HostTextCursor(col0, row0);
}

int WindowLastRow() {
  return gWindowBottom;
}

void TextColor(int color) {
  gTextAttr = static_cast<std::uint8_t>((gTextAttr & 0xF0) | (color & 0x0F));
}
void TextBackground(int color) {
  // Three bits are kept for the background, so bit 7 of the attribute ends up clear: colour 1
  // turns 0x07 into 0x17, and colour 9 gives the same.
  gTextAttr = static_cast<std::uint8_t>((gTextAttr & 0x0F) | ((color & 0x07) << 4));
}

void ClrScr() {
  CheckBreak();
  for (int row = gWindowTop; row <= gWindowBottom; ++row)
    for (int col = gWindowLeft; col <= gWindowRight; ++col) {
      TextScreen.cells[row][col] = TextCell{' ', gTextAttr};
      // Over graphics a blank must be drawn too, as that is what paints the cell in the background
      // colour.
      if (Video.graphics) DrawGlyphCell(col, row, ' ', Foreground(), Background());
    }
  TextScreen.cursorColumn = gWindowLeft;
  TextScreen.cursorRow = gWindowTop;
  if (!Video.graphics) {
    MarkTextChanged();
    HostTextCleared();
  }
}

void SetDirectVideo(bool) {}

void Write(std::string_view text) {
  CheckBreak();
  for (char c : text) PutCharacter(static_cast<std::uint8_t>(c));
  if (!Video.graphics) HostTextOutput(text);
}

void WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void WriteInteger(long value, int width) {
  Write(FormatInteger(value, width));
}

void WriteFixed(double value, int width, int decimals) {
  Write(FormatFixed(value, width, decimals));
}

bool KeyPressed() {
  CheckBreak();
  HostPresent();
  // The screen has been presented by now, so the user sees the current output during the wait. The
  // poll may end without a key, hence the fresh buffer test for the result.
  if (KeyBufferEmpty()) HostPoll(kKeyWaitMs);
  CheckBreak();
  return !KeyBufferEmpty();
}

std::uint8_t ReadKey() {
  CheckBreak();
  // A poll can return without having queued a key, so the buffer is tested again after each one.
  while (KeyBufferEmpty()) {
    HostPresent();
    HostPoll(kReadKeyWaitMs);
    CheckBreak();
  }
  return PopKey();
}

long ConsoleReadInteger() {
  // While an error is pending the read gives 0 and consumes no input.
  if (PendingIOError() != 0) return 0;
  long value = 0;
  // The token is used up even when it does not parse, so a later read goes on behind it.
  if (!ParseIntegerToken(NextToken(), value)) {
    SetIOError(kInvalidNumericFormat);
    return 0;
  }
  return value;
}

double ConsoleReadReal() {
  if (PendingIOError() != 0) return 0;
  double value = 0;
  if (!ParseRealToken(NextToken(), value)) {
    SetIOError(kInvalidNumericFormat);
    return 0;
  }
  return value;
}

std::string ConsoleReadString(std::size_t maxLength) {
  if (PendingIOError() != 0) return {};
  EnsureInputLine();
  // Blanks are kept, unlike in the number reads. With "hello" buffered and maxLength 3 the calls
  // give "hel", "lo" and then empty strings until ConsoleReadLn drops the line.
  std::size_t length = gInputLine.size() - gInputPos;
  if (length > maxLength) length = maxLength;
  std::string text = gInputLine.substr(gInputPos, length);
  gInputPos += length;
  return text;
}

void ConsoleReadLn() {
  if (PendingIOError() != 0) return;
  // With no line buffered this waits for the user to enter one, which is then discarded.
  EnsureInputLine();
  gHaveInputLine = false;
}

void ShowScreen() {
  HostPresent();
}

void Sound(unsigned hertz) {
  HostTone(hertz);
}
void NoSound() {
  HostTone(0);
}
void Delay(unsigned milliseconds) {
  // Presented first so that what was drawn before the pause is visible during it.
  HostPresent();
  HostDelay(milliseconds);
}
