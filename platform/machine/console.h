// The console: the 80 x 25 text screen (shown in text mode, drawn through the BIOS character
// output over graphics), the keyboard buffer of DOS key codes, line input, tone and delay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Binds standard input and output to the console; the window is the whole 80 x 25 screen.
void ConsoleStart();

// Cursor placement at 1-based cells of the console window.
void GotoXY(int column, int row);
// The 0-based row of the console window's lower-right corner, as set up at start (24).
int WindowLastRow();

void TextColor(int color);
void TextBackground(int color);
// Clears the console window (text mode) and puts the cursor at (1, 1).
void ClrScr();
// Off: console text goes through the BIOS character output, over graphics too. The console
// draws the same way either way; the switch is kept for the start-up order.
void SetDirectVideo(bool on);

// Console output. CR, LF, wrap and scrolling within the window, as on a terminal.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
void WriteInteger(long value, int width = 0);
void WriteFixed(double value, int width, int decimals);

// The key-waiting test: true when a key is in the buffer. Lets the device bring in host input
// first and may wait for it a few milliseconds when none is pending.
bool KeyPressed();
// Waits for a key and takes one code from the buffer; an extended key is 0, then its scan code.
std::uint8_t ReadKey();

// Console input (standard input), through a line buffer filled by the line editor: echo,
// Backspace deletes a character, Escape the line, Enter ends it; at most 126 characters.
// Number reads skip blanks and line ends (an empty line waits for more); a bad token gives 0
// and leaves error 106 pending.
long ConsoleReadInteger();
double ConsoleReadReal();
// At most maxLength characters of the current line (a new line is read when none is
// buffered); the rest stays for ConsoleReadLn.
std::string ConsoleReadString(std::size_t maxLength);
// Discards the rest of the buffered input line.
void ConsoleReadLn();

// Shows the screen now, if it changed, as the next key-waiting test would.
void ShowScreen();

void Sound(unsigned hertz);
void NoSound();
void Delay(unsigned milliseconds);
