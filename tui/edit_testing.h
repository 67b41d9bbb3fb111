// Test helpers for the editor's screen tests: pictures of the screen taken
// in the middle of an edit (through the editor's key callback, on Ctrl+A)
// and readers of cells and attributes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dosapi/console.h"
#include "tui/editor.h"
#include "tui/picture_testing.h"

namespace tui::edit_testing {

inline constexpr char kShotKey = '\x01';  // Ctrl+A
inline constexpr char kFillShown = '#';   // how the fill character reads in a test

// Keys as the terminal sends them.
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kIns = "\x1b[2~";
inline constexpr const char* kDel = "\x1b[3~";
inline constexpr const char* kCtrlLeft = "\x1b[1;5D";
inline constexpr const char* kCtrlRight = "\x1b[1;5C";
inline constexpr const char* kCtrlEnd = "\x1b[1;5F";
inline constexpr const char* kF1 = "\x1bOP";
inline constexpr const char* kBackspace = "\x7f";
inline constexpr const char* kCtrlP = "\x10";
inline constexpr const char* kShot = "\x01";  // kShotKey as input

struct Shot {
  std::array<uint8_t, con::kVideoBytes> cells{};
  int column = 0, row = 0;  // cursor, absolute on the screen
  uint16_t cursorType = 0;
  uint8_t attribute = 0;
};

inline std::vector<Shot> shots;

inline Shot TakeScreen() {
  Shot s;
  const uint8_t* video = con::VideoMemory();
  for (int i = 0; i < con::kVideoBytes; ++i) s.cells[i] = video[i];
  int x1 = 1, y1 = 1, x2 = 1, y2 = 1;
  con::GetWindow(x1, y1, x2, y2);
  s.column = x1 + con::CursorColumn() - 1;
  s.row = y1 + con::CursorRow() - 1;
  s.cursorType = con::CursorType();
  s.attribute = con::TextAttribute();
  return s;
}

inline void RecordShot(uint8_t) { shots.push_back(TakeScreen()); }

// Every Ctrl+A of the next edit (and of the edits nested in it, until the
// first of them ends) takes a picture.
inline void ArmShots() {
  shots.clear();
  editSettings.callbackOn = true;
  editSettings.callbackKeys = std::string(1, kShotKey);
  editSettings.keyCallback = RecordShot;
}

// `count` cells of `row` from `column`, the fill character shown as '#'.
inline std::string Cells(const Shot& s, int column, int row, int count) {
  std::string out;
  for (int c = column; c < column + count; ++c) {
    const uint8_t ch = s.cells[static_cast<size_t>((row - 1) * con::kColumns + c - 1) * 2];
    out.push_back(ch == 0xB0 ? kFillShown : static_cast<char>(ch));
  }
  return out;
}

inline std::vector<uint8_t> Attributes(const Shot& s, int column, int row, int count) {
  std::vector<uint8_t> out;
  for (int c = column; c < column + count; ++c) {
    out.push_back(s.cells[((row - 1) * con::kColumns + c - 1) * 2 + 1]);
  }
  return out;
}

inline std::string Fill(int count) { return std::string(count, kFillShown); }

// Compares a picture taken during an edit with `expected`, as ScreenIs
// compares the screen of the moment.
inline ::testing::AssertionResult ShotIs(const Shot& shot, const testing::Screen& expected,
                                         const testing::Legend& legend) {
  std::string report;
  for (int row = 1; row <= con::kRows; ++row) {
    std::u32string text;
    std::string attrs;
    for (int column = 1; column <= con::kColumns; ++column) {
      const int offset = testing::CellOffset(column, row);
      text.push_back(testing::GlyphOf(shot.cells[offset]));
      attrs.push_back(testing::LetterOf(shot.cells[offset + 1], legend));
    }
    const std::u32string& want = expected.text[row - 1];
    const std::string& wantAttrs = expected.attrs[row - 1];
    if (want != text) {
      report.append("row ")
          .append(std::to_string(row))
          .append(" characters:\n  expected |")
          .append(testing::Utf8(want));
      report.append("|\n  actual   |").append(testing::Utf8(text)).append("|\n            ");
      report.append(testing::Marks(want, text)).append("\n");
    }
    if (wantAttrs != attrs) {
      report.append("row ").append(std::to_string(row)).append(" attributes:\n  expected |").append(wantAttrs);
      report.append("|\n  actual   |").append(attrs).append("|\n            ");
      report.append(testing::Marks(testing::Widen(wantAttrs), testing::Widen(attrs))).append("\n");
    }
  }
  if (report.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the picture differs\n" << report;
}

}  // namespace tui::edit_testing
