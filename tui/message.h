// Message boxes and yes/no questions.
#pragma once

#include <cstdint>
#include <string>

#include "tui/region.h"

namespace tui {

extern bool yesNoDefault;  // true: Yes
extern bool yesNoEscaped;  // false

bool AskYesNo(const std::string& question);
bool ReadYesNo();
void ShowTimedMessage(const std::string& text, uint16_t milliseconds);

// The two halves around the answer and the wait: the dialog's window opened
// on `buffer` with its text written, the cursor right after the text and the
// answer colour in force. AskYesNo and ShowTimedMessage are these, then the
// answer or the wait, then RestoreRegion of the buffer.
void OpenQuestion(RegionBuffer& buffer, const std::string& question);
void OpenNotice(RegionBuffer& buffer, const std::string& text);

}  // namespace tui
