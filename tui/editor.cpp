// The line editor: start of an edit, its key loop and its end.
#include "tui/editor.h"

#include "dosapi/console.h"
#include "tui/adapter.h"
#include "tui/box.h"
#include "tui/editstate.h"

namespace tui {

EditSettings editSettings;
const std::string wordDelimiters = " .\\";

namespace {

using edit::State;

bool Holds(const std::string& list, int code) { return list.find(static_cast<char>(code)) != std::string::npos; }

// A key code of the key tables. Whatever the console gives that is not a
// key (the end of the input) is taken as Esc, which ends the edit.
int ReadCode() {
  const int code = con::ReadKey();
  return code < 0 || code > 0xFF ? edit::kEsc : code;
}

void Start(State& s) {
  EditSettings& e = editSettings;
  e.escPressed = false;
  e.exitedByKey = false;
  s.entryAttribute = con::TextAttribute();
  s.entryColumn = CursorColumn();
  s.entryRow = CursorRow();
  s.entryText = *s.text;
  s.insert = e.insertMode;
  s.entryInsertMode = e.insertMode;
  edit::ApplyCursorShape(s);

  // With fieldWidth 10 and maxLen 50 the field is ten cells wide and scrolls; with fieldWidth 0 it
  // takes maxLen cells and does not scroll.
  s.width = e.fieldWidth != 0 ? e.fieldWidth : s.maxLen;
  s.scrolling = e.fieldWidth > 0 && e.fieldWidth < s.maxLen;
  MoveCursor(s.x, s.y);
  edit::SetEditAttribute();
  s.p = 1;
  edit::ClearField(s);

  const std::string& text = *s.text;
  if (e.fieldWidth == 0) {
    edit::WriteChars(text);
    s.p = e.cursorAtEnd ? text.size() + 1 : 1;
  } else if (e.cursorAtEnd) {
    s.p = text.size() + 1;
    // Twelve characters in ten cells give 3, the view of the last ten. If the field scrolls,
    // PlaceCursor then moves the view to 4, so that the cell behind the text is there for the
    // cursor.
    s.firstVisible = text.size() <= e.fieldWidth ? 1 : text.size() - e.fieldWidth + 1;
    edit::WriteChars(text.substr(s.firstVisible - 1, e.fieldWidth));
  } else {
    s.p = 1;
    s.firstVisible = 1;
    edit::WriteChars(text.substr(0, e.fieldWidth));
  }
  edit::PlaceCursor(s);
  s.firstKey = true;
}

void TakeKey(State& s, int code) {
  EditSettings& e = editSettings;
  // Code 0 has to pass the filter: its scan code is still unread and would otherwise be taken as a
  // key of its own.
  if (e.keyFilterOn && code != 0 && !Holds(e.acceptKeys, code) && !Holds(e.trimExitKeys, code) &&
      !Holds(e.callbackKeys, code)) {
    return;
  }
  if (e.trimExitOn && Holds(e.trimExitKeys, code)) {
    e.exitedByTrimKey = true;
    e.trimExitKey = static_cast<uint8_t>(code);
    s.done = true;
    std::string& text = *s.text;
    if (e.keepTextOnExitKey) {
      // A text of blanks alone becomes empty: the search gives npos, and npos + 1 wraps to 0.
      text.erase(text.find_last_not_of(' ') + 1);
    } else {
      text = s.entryText;
    }
    // The key still runs through its handling; it must find the edit
    // position inside the text that is left.
    if (s.p > text.size() + 1) s.p = text.size() + 1;
  }
  if (e.callbackOn && Holds(e.callbackKeys, code)) {
    if (e.keyCallback != nullptr) e.keyCallback(static_cast<uint8_t>(code));
    // Returning here leaves firstKey as it was, so a callback key does not use up the clearing of
    // the field by the first typed character.
    return;
  }
  if (s.firstKey) {
    // A first key that gets this far uses up the chance, so after an arrow key typing edits the
    // old text instead of replacing it.
    s.firstKey = false;
    if (e.clearOnFirstKey && code >= 0x20 && (e.allowedChars.empty() || Holds(e.allowedChars, code))) {
      s.text->clear();
      s.p = 1;
      // The emptied field shows the text from its start again.
      s.firstVisible = 1;
      edit::ClearField(s);
    }
  }
  edit::HandleKey(s, code);
}

void Finish(State& s) {
  EditSettings& e = editSettings;
  std::string& text = *s.text;
  if (e.appendBackslash && e.appendBackslashEnable && !e.escPressed && !text.empty() && text.back() != '\\' &&
      text.size() < edit::kMaxText) {
    text.push_back('\\');
  }
  // Both limits at -1 mean no range check. With limits 1 and 12 and the entry text "5", a typed
  // "40" ends as "5" again.
  if (e.numericOnly && !(e.minValue == -1 && e.maxValue == -1)) {
    if (ParseLong(text) < e.minValue) text = s.entryText;
    if (ParseLong(text) > e.maxValue) text = s.entryText;
  }

  MoveCursor(s.x, s.y);
  con::SetTextAttribute(static_cast<uint8_t>(e.exitBg * 16 + e.exitFg));
  edit::WriteRepeated(' ', s.width);
  MoveCursor(s.x, s.y);
  if (e.fieldWidth != 0) {
    if (e.colorCodes) {
      WriteColored(FitToWidth(text, e.fieldWidth));
    } else {
      edit::WriteChars(text.substr(0, e.fieldWidth));
    }
  } else if (e.colorCodes) {
    WriteColored(FitToWidth(text, s.maxLen));
  } else {
    edit::WriteChars(FitToWidth(text, s.maxLen));
  }

  MoveCursor(s.entryColumn, s.entryRow);
  con::SetTextAttribute(s.entryAttribute);
  e.insertMode = s.entryInsertMode;
  // These switches hold for one edit. A nested edit clears them in the shared settings, so from
  // then on they are off for the outer edit as well.
  e.keyFilterOn = false;
  e.callbackOn = false;
  e.trimExitOn = false;
}

}  // namespace

void EditLine(uint8_t x, uint8_t y, std::string& text, uint8_t maxLen) {
  State s;
  s.x = x;
  s.y = y;
  s.text = &text;
  s.maxLen = maxLen;
  Start(s);
  while (!s.done) TakeKey(s, ReadCode());
  Finish(s);
}

// The field begins at the cursor, and the cursor is hidden on return; an outer edit that goes on
// afterwards has to show it again.
void InputField(std::string& text, uint8_t maxLen) {
  ShowCursor(true);
  EditLine(CursorColumn(), CursorRow(), text, maxLen);
  ShowCursor(false);
}

}  // namespace tui
