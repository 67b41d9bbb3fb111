// Message boxes and yes/no questions.
#pragma once

#include <cstdint>
#include <string>

namespace tui {

extern bool yesNoDefault;  // true: Yes
extern bool yesNoEscaped;  // false

bool AskYesNo(const std::string& question);
bool ReadYesNo();
void ShowTimedMessage(const std::string& text, uint16_t milliseconds);

}  // namespace tui
