/*
 * Asks for keys and numbers on the console and uses the wait to write the journal's waiting
 * groups. Each question goes out first, then the journal, and only then does the code block on the
 * keyboard.
 */
#include "shell/prompts.h"

#include "journal/hit_journal.h"
#include "platform/machine/console.h"
#include "platform/machine/text_file.h"
#include "shell/screen_geometry.h"

void WriteWaitingJournal() {
  if (!GroupsWaiting()) return;
  ShowScreen();
  WriteWaitingGroups();
}

void WaitAnyKey() {
  GotoXY(1, ScreenGeometry.promptRow);
  Write("Touch any key...");
  WriteWaitingJournal();
  while (!KeyPressed()) {
  }
  // An extended key is two codes; both go, so nothing of it reaches the command loop.
  if (ReadKey() == 0) ReadKey();
}

void ShortBeep() {
  Sound(440);
  Delay(10);
  NoSound();
}

long AskWholeNumber(const std::string& prompt) {
  for (;;) {
    Write(prompt);
    WriteWaitingJournal();
    const long answer = ConsoleReadInteger();
    // Taken before the rest of the line is discarded, so that it tells of the number alone.
    const bool rejected = IOResult() != 0;
    ConsoleReadLn();
    if (!rejected) return answer;
    ShortBeep();
  }
}

double AskReal(const std::string& prompt) {
  for (;;) {
    Write(prompt);
    WriteWaitingJournal();
    const double answer = ConsoleReadReal();
    const bool rejected = IOResult() != 0;
    ConsoleReadLn();
    if (!rejected) return answer;
    ShortBeep();
  }
}
