// What each key does to the edited text: the character keys, the extended
// keys (0, then a scan code) and typing.
#include "dosapi/console.h"
#include "tui/editor.h"
#include "tui/editstate.h"

namespace tui::edit {
namespace {

bool Holds(const std::string& list, int code) { return list.find(static_cast<char>(code)) != std::string::npos; }

bool IsDelimiter(char c) { return wordDelimiters.find(c) != std::string::npos; }

// A word starts where a non-delimiter follows a delimiter.
bool IsWordStart(const std::string& text, size_t q) {
  return q >= 2 && q <= text.size() && !IsDelimiter(text[q - 1]) && IsDelimiter(text[q - 2]);
}

void ExitByKey(State& s, uint8_t scan) {
  editSettings.exitedByKey = true;
  editSettings.exitKey = scan;
  s.done = true;
  if (!editSettings.keepTextOnExitKey) *s.text = s.entryText;
}

// The first of these settings that is on decides the text: zero, then empty, then kept as typed;
// with none of them the entry text returns. escPressed also keeps Finish from adding a backslash.
void Escape(State& s) {
  editSettings.escPressed = true;
  if (editSettings.escGivesZero) {
    s.text->assign(1, '0');
  } else if (editSettings.escGivesEmpty) {
    s.text->clear();
  } else if (!editSettings.escKeepsText) {
    *s.text = s.entryText;
  }
  s.done = true;
}

void Backspace(State& s) {
  if (s.p <= 1) return;
  --s.p;
  if (s.p <= s.text->size()) s.text->erase(s.p - 1, 1);
  // The cursor has to stand on the new position first, because RedrawFrom writes from the cursor's
  // cell.
  PlaceCursor(s);
  RedrawFrom(s, s.p);
  // With firstVisible 5 and position 6 in a ten-cell field, the view moves to 3 and the cursor to
  // the fourth cell.
  if (s.scrolling && s.p > 2 && s.p == s.firstVisible + 1) {
    // Scrolled back two so that the characters before the cursor come into
    // view; never before the text's first position.
    s.firstVisible = s.firstVisible > 2 ? s.firstVisible - 2 : 1;
    DrawVisible(s);
    PlaceCursor(s);
  }
}

void MoveToPreviousWord(State& s) {
  if (s.p == 1) return;
  const std::string& text = *s.text;
  size_t q = s.p - 1;
  while (q > 1 && !IsWordStart(text, q)) --q;
  s.p = q;
}

void MoveToNextWord(State& s) {
  const std::string& text = *s.text;
  size_t q = s.p + 1;
  while (q <= text.size() && !IsWordStart(text, q)) ++q;
  // Without a further word the cursor goes behind the last character: in "AB CD" position 1 leads
  // to 4, and 4 leads to 6.
  s.p = q <= text.size() ? q : text.size() + 1;
}

void HandleExtended(State& s, uint8_t scan) {
  const EditSettings& e = editSettings;
  std::string& text = *s.text;
  // The exit keys are tested first and so replace a key's editing action, but only while
  // upDownExit is on too; the special keys are tested last and cannot replace one.
  if (e.upDownExit && e.exitKeysOn && Holds(e.exitKeys, scan)) {
    ExitByKey(s, scan);
  } else if (scan == kUp || scan == kDown) {
    if (e.upDownExit) ExitByKey(s, scan);
  } else if (scan == kLeft) {
    if (s.p > 1) --s.p;
  } else if (scan == kRight) {
    if (s.p < text.size() + 1) ++s.p;
  } else if (scan == kHome) {
    s.p = 1;
  } else if (scan == kEnd) {
    s.p = text.size() + 1;
  } else if (scan == kIns) {
    s.insert = !s.insert;
    // The setting changes along with the state because InsertColorSequence reads the mode back
    // from it; Finish restores the value the edit began with.
    editSettings.insertMode = !editSettings.insertMode;
    ApplyCursorShape(s);
  } else if (scan == kDel) {
    if (s.p <= text.size()) {
      text.erase(s.p - 1, 1);
      RedrawFrom(s, s.p);
    }
  } else if (scan == kCtrlLeft) {
    MoveToPreviousWord(s);
  } else if (scan == kCtrlRight) {
    MoveToNextWord(s);
  } else if (scan == kCtrlEnd) {
    // The rest is blanked, not cut off, so the length stays: "ABCD" at position 3 becomes "AB" and
    // two spaces.
    for (size_t i = s.p; i <= text.size(); ++i) text[i - 1] = ' ';
    RedrawFrom(s, s.p);
  } else if (e.specialKeysOn && Holds(e.specialKeys, scan)) {
    editSettings.lastSpecialKey = scan;
    text.clear();
    s.done = true;
  }
  PlaceCursor(s);
}

bool Accepted(const State& s, uint8_t c) {
  const EditSettings& e = editSettings;
  if (!e.allowedChars.empty() && !Holds(e.allowedChars, c)) return false;
  const bool digit = c >= '0' && c <= '9';
  if (e.numericOnly) return digit || (c == '-' && s.p == 1 && e.minValue < 0);
  if (e.numericPunct) return digit || c == '.' || c == '/' || c == ':';
  return true;
}

void TypeChar(State& s, uint8_t c) {
  if (s.p > s.maxLen || !Accepted(s, c)) return;
  const EditSettings& e = editSettings;
  std::string& text = *s.text;
  // Insert mode opens a gap that the code below then overwrites. With maxLen 5, x typed at
  // position 2 of "ABCDE" gives "A BCD", then "AxBCD": the last character drops out. At position
  // maxLen no gap is made.
  if (s.insert && s.p != s.maxLen) {
    // The blank moves the cursor one cell on, where the redraw from p + 1 has to begin;
    // PlaceCursor then brings it back for the character.
    con::WriteChar(' ');
    const size_t oldLen = text.size();
    text.insert(s.p - 1 < oldLen ? s.p - 1 : oldLen, 1, ' ');
    if (oldLen >= s.maxLen) text.pop_back();
    RedrawFrom(s, s.p + 1);
    PlaceCursor(s);
  }
  // allowedChars was tested with the character as typed, so a list of capitals alone refuses small
  // letters even with upperCase on.
  if (e.upperCase && !e.numericOnly && !e.numericPunct && c >= 'a' && c <= 'z') {
    c = static_cast<uint8_t>(c - 'a' + 'A');
  }
  if (s.p <= text.size()) {
    text[s.p - 1] = static_cast<char>(c);
  } else {
    text.push_back(static_cast<char>(c));
  }
  con::WriteChar(c);
  ++s.p;
  PlaceCursor(s);
}

}  // namespace

void HandleKey(State& s, int code) {
  if (code == 0) {
    const int scan = con::ReadKey();
    // An input that ends inside an extended key ends the edit as Esc does.
    if (scan < 0 || scan > 0xFF) {
      Escape(s);
      return;
    }
    HandleExtended(s, static_cast<uint8_t>(scan));
  } else if (code == kEsc) {
    Escape(s);
  } else if (code == kEnter) {
    s.done = true;
  } else if (code == kBackspace) {
    Backspace(s);
  } else if (code == kCtrlP) {
    InsertColorSequence(s);
  } else if (code >= 0x20) {
    TypeChar(s, static_cast<uint8_t>(code));
  }
}

}  // namespace tui::edit
