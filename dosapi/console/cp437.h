// Code page 437 inside the console: the way from UTF-8 typed at the
// terminal back to screen bytes. The glyphs themselves (Cp437ToUnicode,
// AppendGlyph) are part of the console's face.
#pragma once

#include <cstdint>
#include <string>

#include "dosapi/console.h"

namespace con {

// Appends a code point as UTF-8 (valid code points only).
void AppendUtf8(std::string& out, char32_t cp);
// The glyph of a screen byte as UTF-8 in `out` (room for 4 bytes); gives
// the number of bytes. Allocates nothing, so signal handlers may use it.
int GlyphUtf8(uint8_t c, char* out);
// The code page 437 byte (128-255) of a typed non-ASCII character, or -1
// when the code page has none.
int UnicodeToCp437(char32_t cp);

}  // namespace con
