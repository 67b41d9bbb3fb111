// Code page 437 as the terminal shows it: each of the 256 screen glyphs as
// a Unicode code point, and the way back for characters typed as UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace con {

// The glyph of a screen byte (0 and 32 are blanks, 1-31 and 127 the PC's
// symbols, not control codes).
char32_t Cp437ToUnicode(uint8_t c);
// Appends the glyph of a screen byte as UTF-8.
void AppendGlyph(std::string& out, uint8_t c);
// Appends a code point as UTF-8 (valid code points only).
void AppendUtf8(std::string& out, char32_t cp);
// The code page 437 byte (128-255) of a typed non-ASCII character, or -1
// when the code page has none.
int UnicodeToCp437(char32_t cp);

}  // namespace con
