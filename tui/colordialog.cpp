// The colour-sequence dialog and the Ctrl+P key of the editor that opens it
// and inserts its answer as a colour code.
#include "tui/colordialog.h"

#include "dosapi/console.h"
#include "tui/adapter.h"
#include "tui/editor.h"
#include "tui/editstate.h"
#include "tui/region.h"

namespace tui {
namespace {

// The settings the dialog gives its own field, kept to be put back.
struct DialogSettings {
  uint8_t fieldWidth;
  bool insertMode, numericOnly, numericPunct, escGivesEmpty;
  uint8_t editFg, editBg, exitFg, exitBg;
};

DialogSettings TakeSettings() {
  const EditSettings& e = editSettings;
  return {e.fieldWidth, e.insertMode, e.numericOnly, e.numericPunct, e.escGivesEmpty,
          e.editFg,     e.editBg,     e.exitFg,      e.exitBg};
}

void PutSettings(const DialogSettings& d) {
  EditSettings& e = editSettings;
  e.fieldWidth = d.fieldWidth;
  e.insertMode = d.insertMode;
  e.numericOnly = d.numericOnly;
  e.numericPunct = d.numericPunct;
  e.escGivesEmpty = d.escGivesEmpty;
  e.editFg = d.editFg;
  e.editBg = d.editBg;
  e.exitFg = d.exitFg;
  e.exitBg = d.exitBg;
}

}  // namespace

std::string ColorSequenceDialog() {
  int x1 = 1, y1 = 1, x2 = con::kColumns, y2 = con::kRows;
  con::GetWindow(x1, y1, x2, y2);
  const uint8_t column = CursorColumn(), row = CursorRow();
  const DialogSettings caller = TakeSettings();
  PutSettings({0, false, true, false, true, 15, 1, 3, 0});

  SetColors(3, 0);
  RegionBuffer under;
  OpenWindow(under, 28, 11, 52, 15, 3, 0, 8, "Color", true);
  MoveCursor(2, 2);
  SetColors(3, 0);
  edit::WriteChars("Enter Sequence:");
  MoveCursor(2, 3);
  SetColors(9, 0);
  edit::WriteChars(">");

  std::string sequence = "070";
  InputField(sequence, 3);

  RestoreRegion(under);
  con::SetWindow(x1, y1, x2, y2);
  MoveCursor(column, row);
  PutSettings(caller);
  return sequence;
}

namespace edit {

void InsertColorSequence(State& s) {
  const std::string sequence = ColorSequenceDialog();
  // An Esc that closed the dialog ended the dialog's edit, not this one.
  editSettings.escPressed = false;
  ShowCursor(true);
  s.insert = editSettings.insertMode;
  ApplyCursorShape(s);
  SetEditAttribute();
  if (sequence.empty() || s.p == s.maxLen) return;

  const std::string code = "%" + sequence + "%";
  std::string& text = *s.text;
  text.insert(s.p - 1, code);
  if (text.size() > kMaxText) text.resize(kMaxText);
  RedrawFrom(s, s.p);
  s.p += code.size();
  if (s.p > text.size() + 1) s.p = text.size() + 1;
  PlaceCursor(s);
}

}  // namespace edit
}  // namespace tui
