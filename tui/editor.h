// The line editor and its library-wide settings and results.
#pragma once

#include <cstdint>
#include <string>

namespace tui {

using KeyCallback = void (*)(uint8_t code);

// Callers fill this in, run an edit and read the results from the same struct. One-shot settings
// are switched off by the edit, while the others stay on for the next one.
struct EditSettings {
  uint8_t editFg = 0, editBg = 0;
  uint8_t exitFg = 0, exitBg = 0;
  bool insertMode = true;
  bool upperCase = false;
  bool numericOnly = false;
  bool numericPunct = false;
  std::string allowedChars;
  uint8_t fieldWidth = 0;
  bool cursorAtEnd = false;
  bool clearOnFirstKey = false;
  bool appendBackslash = false;
  bool appendBackslashEnable = true;
  bool colorCodes = false;
  // escGivesZero wins over escGivesEmpty. With none of the three on, Esc restores the text the
  // edit began with.
  bool escGivesZero = false, escGivesEmpty = false, escKeepsText = false;
  int32_t minValue = -1, maxValue = -1;
  bool upDownExit = false;
  bool exitKeysOn = false;
  std::string exitKeys;
  bool keepTextOnExitKey = false;
  bool trimExitOn = false;  // one-shot
  std::string trimExitKeys;
  bool specialKeysOn = false;
  std::string specialKeys;
  bool keyFilterOn = false;  // one-shot
  std::string acceptKeys;
  bool callbackOn = false;  // one-shot
  std::string callbackKeys;
  KeyCallback keyCallback = nullptr;
  // results
  bool escPressed = false;
  bool exitedByKey = false;
  uint8_t exitKey = 0;
  // An edit does not clear this flag or lastSpecialKey at its start, so reset them first to tell a
  // new result from an old one.
  bool exitedByTrimKey = false;
  uint8_t trimExitKey = 0;
  uint8_t lastSpecialKey = 0;
};

extern EditSettings editSettings;
extern const std::string wordDelimiters;  // " .\\"

void EditLine(uint8_t x, uint8_t y, std::string& text, uint8_t maxLen);
void InputField(std::string& text, uint8_t maxLen);

}  // namespace tui
