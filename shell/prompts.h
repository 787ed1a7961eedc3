// The prompts that every part of the program shares: the any-key wait, the short beep and the
// number questions.
#pragma once

#include <string>

// Where the program waits for an answer: once the screen is shown, the groups that wait for the
// journal are written and synced, so that the disk never holds back the prompt. Every prompt below
// does this after writing its question.
void WriteWaitingJournal();
// "Touch any key..." on the prompt row; waits for one key press and discards it whole.
void WaitAnyKey();
// The short beep: 440 Hz for 10 ms.
void ShortBeep();
// Writes the prompt and reads a number from the keyboard, discarding the rest of the line. An
// answer that is not a number is rejected with the short beep and asked again, so a typing
// mistake neither stores a value nor leaves an I/O error behind.
long AskWholeNumber(const std::string& prompt);
double AskReal(const std::string& prompt);
