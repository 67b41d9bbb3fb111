// Pictures of the installer's screens for its tests, in the form of
// tui/picture_testing.h: glyphs and attribute letters of every cell.
#pragma once

#include <string>

#include "tui/picture_testing.h"

namespace installer::testing {

using tui::testing::Draw;
using tui::testing::Paint;
using tui::testing::Screen;

inline const tui::testing::Legend kLegend = {
    {'p', 0x07},  // the background and the entry's prompt: light grey on black
    {'b', 0x30},  // the title box's dark edges: black on cyan
    {'l', 0x3B},  // its lit edges: light cyan on cyan
    {'t', 0x3F},  // the title: white on cyan
    {'s', 0x08},  // shadows
    {'y', 0x0E},  // the status line and the bar's words: yellow on black
    {'c', 0x03},  // windows: cyan on black
    {'w', 0x1F},  // the field while it is edited: white on blue
    {'W', 0x0F},  // progress texts and the bar's figures: white on black
    {'T', 0x1E},  // window titles: yellow on blue
    {'r', 0x0C},  // question texts: light red on black
    {'a', 0x0B},  // the answer: light cyan on black
    {'u', 0x01},  // the bar's full blocks: blue on black
};

inline std::u32string Wide(const std::string& s) { return std::u32string(s.begin(), s.end()); }
inline std::u32string Repeat(char32_t c, size_t n) { return std::u32string(n, c); }

// The start screen with `status` on row 25.
inline Screen StartScreen(const std::string& status) {
  Screen s = tui::testing::Blank('p');
  for (int row = 1; row <= 24; ++row) Draw(s, 1, row, {Repeat(U'░', 79)});
  Draw(
      s, 1, 1,
      {U"┌" + Repeat(U'─', 76) + U"┐", U"│" + Repeat(U' ', 76) + U"│", U"│" + Repeat(U' ', 76) + U"│",
       U"└" + Repeat(U'─', 76) + U"┘"},
      {std::string(77, 'b') + "l", std::string(77, 'b') + "l", std::string(77, 'b') + "l", "b" + std::string(77, 'l')});
  Paint(s, 79, 2, 79, 5, 's');
  Paint(s, 2, 5, 79, 5, 's');
  const std::string title = "Corvaline - Installation Program v0.99";
  Draw(s, 3, 2, {Wide(title)}, {std::string(title.size(), 't')});
  Draw(s, 1, 25, {Wide(status)});
  Paint(s, 1, 25, 80, 25, 'y');
  return s;
}

// A one-row window framed ╒═╕ │ │ ╘═╛ in cyan on black from column `left`
// to `right` over rows top to top + 2, with its shadow; an empty title
// leaves the top edge whole.
inline Screen WithWindow(Screen s, int left, int right, int top, const std::string& title) {
  const size_t inner = static_cast<size_t>(right - left - 1);
  std::u32string topEdge = U"╒" + Repeat(U'═', inner) + U"╕";
  std::string topAttrs(inner + 2, 'c');
  if (!title.empty()) {
    const std::u32string caption = U"╡ " + Wide(title) + U" ╞";
    topEdge.replace(2, caption.size(), caption);
    topAttrs.replace(3, title.size() + 2, std::string(title.size() + 2, 'T'));
  }
  Draw(s, left, top, {topEdge, U"│" + Repeat(U' ', inner) + U"│", U"╘" + Repeat(U'═', inner) + U"╛"},
       {topAttrs, std::string(inner + 2, 'c'), std::string(inner + 2, 'c')});
  Paint(s, right + 1, top + 1, right + 1, top + 3, 's');
  Paint(s, left + 1, top + 3, right + 1, top + 3, 's');
  return s;
}

// The progress window with its text from the window's third column.
inline Screen WithProgressWindow(Screen s, int left, int right, const std::string& caption, const std::string& text) {
  s = WithWindow(s, left, right, 20, caption);
  Draw(s, left + 2, 21, {Wide(text)}, {std::string(text.size(), 'W')});
  return s;
}

// Row 25 as the copy draws it: the bar with `blocks` of its 20 blocks full;
// the rest of the row cleared in the attribute `rest` that was in force.
inline Screen WithCopyBar(Screen s, int blocks, char rest = 'W') {
  Draw(s, 1, 25,
       {U"Copying File: 0% " + Repeat(U'█', blocks) + Repeat(U'░', 20 - blocks) + U" 100%" + Repeat(U' ', 38)},
       {std::string(14, 'y') + "WWW" + std::string(blocks, 'u') + std::string(20 - blocks, 'y') + "WWWWW" +
        std::string(38, rest)});
  return s;
}

}  // namespace installer::testing
