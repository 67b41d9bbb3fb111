// Text that reaches a terminal: names from an archive or a source folder
// are anyone's bytes, so every control character in them is shown escaped.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace dist {

// The text as one line: C0 controls, DEL, the C1 controls U+0080 to U+009F
// (in UTF-8, and as lone bytes, which an 8-bit terminal takes for C1) and
// backslashes as octal escapes of their bytes (\012, \302\233), so that a
// name can neither break the line nor send a terminal a command.
std::string PrintableName(std::string_view name);

// Writes "PROGRAM: TEXT" and a line end to out, both made printable.
void Say(FILE* out, const std::string& program, const std::string& text);

}  // namespace dist
