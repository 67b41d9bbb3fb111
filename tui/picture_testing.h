// Screen pictures for the tests of the UI library: the 80 x 25 cells of the
// video memory as rows of glyphs and rows of attribute letters, pictures
// written out in a test, and a comparison that prints the rows that differ.
//
// Characters are written as the glyphs they show (U"╒═╕"), so a picture in
// a test reads like the screen. Attributes are written as letters; a legend
// names the attribute of each letter, and an attribute missing from it shows
// as "?".
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dosapi/console.h"

namespace tui::testing {

using Legend = std::vector<std::pair<char, uint8_t>>;

struct Screen {
  std::array<std::u32string, con::kRows> text;  // 80 glyphs a row
  std::array<std::string, con::kRows> attrs;    // 80 letters a row
};

inline constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A,
    0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029,
    0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045,
    0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061,
    0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D,
    0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
    0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564,
    0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

inline int CellOffset(int column, int row) { return (row - 1) * con::kColumns * 2 + (column - 1) * 2; }

inline uint8_t CharAt(int column, int row) { return con::VideoMemory()[CellOffset(column, row)]; }

inline uint8_t AttrAt(int column, int row) { return con::VideoMemory()[CellOffset(column, row) + 1]; }

inline char LetterOf(uint8_t attribute, const Legend& legend) {
  for (const auto& [letter, value] : legend) {
    if (value == attribute) return letter;
  }
  return '?';
}

inline uint8_t AttributeOf(char letter, const Legend& legend) {
  for (const auto& [l, value] : legend) {
    if (l == letter) return value;
  }
  ADD_FAILURE() << "attribute letter '" << letter << "' is not in the legend";
  return 0;
}

inline char32_t GlyphOf(uint8_t c) { return kCp437[c]; }

// The code page 437 byte that shows `glyph` (0 shows as a blank too; the
// pictures mean 20h by a blank).
inline uint8_t ByteOf(char32_t glyph) {
  if (glyph == U' ') return 0x20;
  for (int i = 1; i < 256; ++i) {
    if (kCp437[i] == glyph) return static_cast<uint8_t>(i);
  }
  ADD_FAILURE() << "glyph U+" << std::hex << static_cast<uint32_t>(glyph) << " is not in code page 437";
  return 0x20;
}

inline std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The screen as it is now.
inline Screen Capture(const Legend& legend) {
  Screen s;
  for (int row = 1; row <= con::kRows; ++row) {
    for (int column = 1; column <= con::kColumns; ++column) {
      s.text[row - 1].push_back(GlyphOf(CharAt(column, row)));
      s.attrs[row - 1].push_back(LetterOf(AttrAt(column, row), legend));
    }
  }
  return s;
}

// A blank screen in one attribute.
inline Screen Blank(char letter) {
  Screen s;
  for (int row = 0; row < con::kRows; ++row) {
    s.text[row] = std::u32string(con::kColumns, U' ');
    s.attrs[row] = std::string(con::kColumns, letter);
  }
  return s;
}

// Draws a picture on `s` from (column, row) on: lines of glyphs and lines of
// attribute letters, each line from the same column; cells the lines do not
// reach keep what `s` had, and so do cells under a blank in an attribute
// line. Either list may be empty.
inline void Draw(Screen& s, int column, int row, std::initializer_list<std::u32string_view> text,
                 std::initializer_list<std::string_view> attrs = {}) {
  int r = row - 1;
  for (std::u32string_view line : text) {
    for (size_t i = 0; i < line.size(); ++i) s.text.at(r).at(column - 1 + i) = line[i];
    ++r;
  }
  r = row - 1;
  for (std::string_view line : attrs) {
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] != ' ') s.attrs.at(r).at(column - 1 + i) = line[i];
    }
    ++r;
  }
}

// Sets the same attribute letter on a rectangle of cells.
inline void Paint(Screen& s, int x1, int y1, int x2, int y2, char letter) {
  for (int row = y1; row <= y2; ++row) {
    for (int column = x1; column <= x2; ++column) s.attrs.at(row - 1).at(column - 1) = letter;
  }
}

// Puts a picture straight into the video memory (a background for a test).
inline void Show(const Screen& s, const Legend& legend) {
  for (int row = 1; row <= con::kRows; ++row) {
    for (int column = 1; column <= con::kColumns; ++column) {
      uint8_t* cell = con::VideoMemory() + CellOffset(column, row);
      cell[0] = ByteOf(s.text[row - 1][column - 1]);
      cell[1] = AttributeOf(s.attrs[row - 1][column - 1], legend);
    }
  }
}

// A busy background: every cell shows a letter that depends on its column
// and row, so that a cell put back in the wrong place is seen.
inline Screen Pattern(char letter) {
  Screen s = Blank(letter);
  for (int row = 0; row < con::kRows; ++row) {
    for (int column = 0; column < con::kColumns; ++column) {
      s.text[row][column] = U'a' + static_cast<char32_t>((column + 3 * row) % 26);
    }
  }
  return s;
}

inline std::string Marks(std::u32string_view a, std::u32string_view b) {
  std::string out;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) out.push_back(a[i] == b[i] ? ' ' : '^');
  return out;
}

inline std::u32string Widen(std::string_view letters) { return std::u32string(letters.begin(), letters.end()); }

// Compares the screen with `expected`, cell for cell; on a difference the
// message shows each row that differs, expected above actual, with marks
// under the cells that differ.
inline ::testing::AssertionResult ScreenIs(const Screen& expected, const Legend& legend) {
  const Screen actual = Capture(legend);
  std::string report;
  for (int row = 0; row < con::kRows; ++row) {
    if (expected.text[row] != actual.text[row]) {
      report += "row " + std::to_string(row + 1) + " characters:\n  expected |" + Utf8(expected.text[row]) +
                "|\n  actual   |" + Utf8(actual.text[row]) + "|\n            " +
                Marks(expected.text[row], actual.text[row]) + "\n";
    }
    if (expected.attrs[row] != actual.attrs[row]) {
      report += "row " + std::to_string(row + 1) + " attributes:\n  expected |" + expected.attrs[row] +
                "|\n  actual   |" + actual.attrs[row] + "|\n            " +
                Marks(Widen(expected.attrs[row]), Widen(actual.attrs[row])) + "\n";
    }
  }
  if (report.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from the picture\n" << report;
}

}  // namespace tui::testing
