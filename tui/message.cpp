#include "tui/message.h"

#include "dosapi/console.h"

namespace tui {

bool yesNoDefault = true;
bool yesNoEscaped = false;

namespace {

constexpr int kEnter = 0x0D;
constexpr int kEsc = 0x1B;
constexpr int16_t kFrameColor = 3, kFrameBackground = 0, kFrameStyle = 8;
constexpr int kTextColor = 12, kAnswerColor = 11;
constexpr int16_t kTopRow = 12, kBottomRow = 14;

// Opens the one-line dialog window whose frame spans columns 37 - H to
// right + H (H = half the text's length) and writes the text in it.
void OpenDialog(RegionBuffer& buffer, const std::string& text, int right) {
  const int half = static_cast<int>(text.size() / 2);
  OpenWindow(buffer, static_cast<int16_t>(37 - half), kTopRow, static_cast<int16_t>(right + half), kBottomRow,
             kFrameColor, kFrameBackground, kFrameStyle, std::string(), true);
  con::MoveCursor(2, 1);
  con::SetForeground(kTextColor);
  con::SetBackground(0);
  con::WriteText(text);
  con::SetForeground(kAnswerColor);
}

}  // namespace

void OpenQuestion(RegionBuffer& buffer, const std::string& question) { OpenDialog(buffer, question, 44); }

void OpenNotice(RegionBuffer& buffer, const std::string& text) { OpenDialog(buffer, text, 43); }

bool AskYesNo(const std::string& question) {
  RegionBuffer buffer;
  OpenQuestion(buffer, question);
  const bool answer = ReadYesNo();
  RestoreRegion(buffer);
  return answer;
}

bool ReadYesNo() {
  const bool shownYes = yesNoDefault;
  con::WriteText(shownYes ? "Yes" : "No");
  for (;;) {
    int key = con::ReadKey();
    if (key == 0) {
      // An extended key is one key: its scan code is no answer, even where
      // it equals the code of a letter (Shift+F6 is 0 then 59h, "Y").
      con::ReadKey();
      continue;
    }
    // Input that has ended can never answer; it counts as Esc, as the
    // installer's own end-of-input key does.
    if (key == con::kEndOfInput) key = kEsc;
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key == 'Y' || key == kEnter) {
      if (!shownYes) con::WriteText("\b\bYes");
      return true;
    }
    if (key == 'N' || key == kEsc) {
      if (key == kEsc) yesNoEscaped = true;
      if (shownYes) con::WriteText("\b\b\bNo ");
      return false;
    }
  }
}

void ShowTimedMessage(const std::string& text, uint16_t milliseconds) {
  RegionBuffer buffer;
  OpenNotice(buffer, text);
  con::Delay(milliseconds);
  RestoreRegion(buffer);
}

}  // namespace tui
