// The scripted headless device of the tests: input from a script, the screen in memory.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/headless/headless.h"
#include "platform/host/host_private.h"
#include "platform/host/screenshot.h"
#include "platform/machine/dropped_files.h"
#include "platform/machine/keyboard.h"
#include "platform/machine/mouse_driver.h"
#include "platform/machine/runtime.h"

namespace {

enum class ActionKind { Key, Move, Press, Release, Idle, Snap, Print, Break, Signal, Drop };

struct Action {
  ActionKind kind;
  // A move has x and y here, an extended key its scan code in b; a key, button mask, count or
  // signal number is in a.
  int a = 0, b = 0;
  bool extended = false;
  std::string path;
};

HeadlessOptions gOptions;
bool gSelected = false;
std::vector<Action> gScript;
std::size_t gNext = 0;
// Looks left in the idle action under way; -1 means that none has begun.
int gIdleLeft = -1;

void Add(ActionKind kind, int a = 0, int b = 0, bool extended = false, std::string path = {}) {
  gScript.push_back(Action{kind, a, b, extended, std::move(path)});
}

std::string gEventLog;

// Ends the process at once with code 2, without running destructors or exit handlers.
[[noreturn]] void ScriptError(const std::string& message) {
  std::fprintf(stderr, "headless script: %s\n", message.c_str());
  std::_Exit(2);
}

int ParseNumber(const std::string& word) {
  char* end = nullptr;
  // Base 0 takes C notation: 0x1B is 27 and 010 is 8. A value too large for long comes back as its
  // limit, which the range test then refuses.
  long value = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0' || value < -100000 || value > 100000)
    ScriptError("not a number: " + word);
  return static_cast<int>(value);
}

// Splits the script into words; a double-quoted word keeps its blanks and takes \n, \r, \t,
// \\, \" and \xHH escapes.
std::vector<std::string> Words(const std::string& text, std::vector<bool>& quoted) {
  // words and quoted grow together, so quoted[i] always speaks of words[i].
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // A comment starts only where a word could: in a#b the sign is part of the word.
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '"') {
      std::string word;
      ++i;
      while (i < text.size() && text[i] != '"') {
        char d = text[i++];
        // An escaped quote is taken here, so the loop's test never sees it as the closing one.
        if (d == '\\' && i < text.size()) {
          char e = text[i++];
          if (e == 'n')
            d = '\n';
          else if (e == 'r')
            d = '\r';
          else if (e == 't')
            d = '\t';
          else if (e == 'x' && i + 1 < text.size()) {
            // Takes exactly two characters: \x414 is the letter A followed by 4. With fewer than
            // two left in the text, the x stands for itself.
            d = static_cast<char>(std::strtol(text.substr(i, 2).c_str(), nullptr, 16));
            i += 2;
          } else
            d = e;
        }
        word.push_back(d);
      }
      // The loop stops at the closing quote or at the end of the text; only the first leaves i
      // inside it.
      if (i >= text.size()) ScriptError("unterminated string");
      ++i;
      words.push_back(word);
      quoted.push_back(true);
    } else {
      // A quote inside a bare word opens no string: snap"a b" splits at the blank into two words.
      std::size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' &&
             text[i] != '\r')
        ++i;
      words.push_back(text.substr(start, i - start));
      quoted.push_back(false);
    }
  }
  return words;
}

// Adds to the end of gScript and leaves gNext alone, so it also serves while a script is running.
void ParseScript(const std::string& text) {
  std::vector<bool> quoted;
  std::vector<std::string> words = Words(text, quoted);
  auto need = [&](std::size_t i, std::size_t n) {
    // For "move 5" i is 0, n is 2 and there are two words, so 0 + 2 >= 2 reports the missing
    // argument.
    if (i + n >= words.size()) ScriptError("missing argument after " + words[i]);
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Only words in an action's place come here, as each action steps over its arguments; type
    // hello therefore works without quotes.
    if (quoted[i]) ScriptError("string without an action: " + w);
    if (w == "type") {
      need(i, 1);
      // The cast keeps bytes above 127 positive: 0xE9 is key 233. An empty string adds no action.
      for (char c : words[++i]) Add(ActionKind::Key, static_cast<unsigned char>(c));
    } else if (w == "key") {
      need(i, 1);
      Add(ActionKind::Key, ParseNumber(words[++i]) & 0xFF);
    } else if (w == "ext") {
      need(i, 1);
      Add(ActionKind::Key, 0, ParseNumber(words[++i]) & 0xFF, true);
    } else if (w == "enter") {
      Add(ActionKind::Key, 13);
    } else if (w == "esc") {
      Add(ActionKind::Key, 27);
    } else if (w == "move") {
      need(i, 2);
      int x = ParseNumber(words[i + 1]), y = ParseNumber(words[i + 2]);
      i += 2;
      Add(ActionKind::Move, x, y);
    } else if (w == "press" || w == "release") {
      need(i, 1);
      Add(w == "press" ? ActionKind::Press : ActionKind::Release, ParseNumber(words[++i]));
    } else if (w == "idle") {
      need(i, 1);
      Add(ActionKind::Idle, ParseNumber(words[++i]));
    } else if (w == "snap") {
      need(i, 1);
      Add(ActionKind::Snap, 0, 0, false, words[++i]);
    } else if (w == "print") {
      Add(ActionKind::Print);
    } else if (w == "break") {
      Add(ActionKind::Break);
    } else if (w == "drop") {
      need(i, 1);
      Add(ActionKind::Drop, 0, 0, false, words[++i]);
    } else if (w == "signal") {
      need(i, 1);
      Add(ActionKind::Signal, ParseNumber(words[++i]));
    } else {
      ScriptError("unknown action: " + w);
    }
  }
}

void LogEvent(const std::string& line) {
  gEventLog += line;
  gEventLog += '\n';
  // The file is opened and closed for each event, so its lines are written out even when the run
  // ends through _Exit.
  if (!gOptions.eventLogPath.empty()) {
    if (FILE* f = std::fopen(gOptions.eventLogPath.c_str(), "a")) {
      std::fputs(line.c_str(), f);
      std::fputc('\n', f);
      std::fclose(f);
    }
  }
}

}  // namespace

void SelectHeadlessDevice(const HeadlessOptions& options) {
  gOptions = options;
  // The old script must go before ParseScript, which appends; the options are stored whole, but
  // only their script is parsed here.
  gScript.clear();
  gNext = 0;
  gIdleLeft = -1;
  gEventLog.clear();
  ParseScript(options.script);
  gSelected = true;
}

bool HeadlessSelected() {
  return gSelected;
}

void HeadlessReset() {
  gSelected = false;
  gOptions = HeadlessOptions{};
  gScript.clear();
  gNext = 0;
  gIdleLeft = -1;
  gEventLog.clear();
}

void HeadlessAppendScript(const std::string& script) {
  ParseScript(script);
}

std::string HeadlessEventLog() {
  return gEventLog;
}

void HeadlessStart(MachineConfigRecord& config) {
  config.adapter = gOptions.adapter;
  config.mouseVector = gOptions.mouse;
  config.mouseResetAnswer = gOptions.resetAnswer;
  config.failingDriver = gOptions.failingDriver;
  config.displayScale = gOptions.displayScale;
}

// One look for input: the actions up to and including the next input action.
void HeadlessPoll() {
  // Snap and Print give the program no input, so the loop goes on to the next action; the input
  // actions return after one.
  while (gNext < gScript.size()) {
    const Action& action = gScript[gNext];
    switch (action.kind) {
      case ActionKind::Snap:
        if (!SaveScreenPng(action.path)) ScriptError("cannot save " + action.path);
        ++gNext;
        continue;
      case ActionKind::Print:
        SaveNextScreenshot();
        ++gNext;
        continue;
      case ActionKind::Break:
        // The script moves on before the call, so the action is not taken again should control not
        // come back here. Drop and Signal do the same.
        ++gNext;
        RaiseBreak();
        return;
      case ActionKind::Drop:
        ++gNext;
        QueueDroppedFile(action.path);
        return;
      case ActionKind::Signal:
        ++gNext;
        std::raise(action.a);
        return;
      case ActionKind::Idle:
        // idle 2 sets 2 and leaves 1 at the first look; the second reaches 0, restores -1 and
        // moves on. Both looks return without input.
        if (gIdleLeft < 0) gIdleLeft = action.a;
        if (gIdleLeft > 0) {
          --gIdleLeft;
          if (gIdleLeft == 0) {
            gIdleLeft = -1;
            ++gNext;
          }
          return;
        }
        // Reached for a count of zero or less, which uses up no look: the next action is taken in
        // this same call.
        gIdleLeft = -1;
        ++gNext;
        continue;
      case ActionKind::Key:
        if (action.extended)
          PushExtendedKey(static_cast<std::uint8_t>(action.b));
        else
          PushKey(static_cast<std::uint8_t>(action.a));
        ++gNext;
        return;
      case ActionKind::Move:
        MouseHardwareMoved(action.a, action.b);
        ++gNext;
        return;
      case ActionKind::Press:
        // The mask changes only the buttons it names: with 1 held, press 2 gives 3, and release 1
        // then leaves 2.
        MouseHardwareButtons(static_cast<std::uint16_t>(MouseDriver.buttons | action.a));
        ++gNext;
        return;
      case ActionKind::Release:
        MouseHardwareButtons(static_cast<std::uint16_t>(MouseDriver.buttons & ~action.a));
        ++gNext;
        return;
    }
  }
  std::fprintf(stderr, "headless script ran dry while the program waited for input\n");
  // _Exit need not flush open streams, so the program's buffered output is written out first.
  std::fflush(stdout);
  std::_Exit(kScriptRanDry);
}

void HeadlessTone(unsigned hertz) {
  LogEvent("tone " + std::to_string(hertz));
}

void HeadlessDelay(unsigned milliseconds) {
  LogEvent("delay " + std::to_string(milliseconds));
}
