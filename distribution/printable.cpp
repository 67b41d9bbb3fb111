#include "distribution/printable.h"

#include <cstdint>

namespace dist {
namespace {

void Escape(std::string& out, unsigned char ch) {
  const char esc[5] = {'\\', static_cast<char>('0' + (ch >> 6)), static_cast<char>('0' + ((ch >> 3) & 7)),
                       static_cast<char>('0' + (ch & 7)), 0};
  out += esc;
}

// The length of the valid UTF-8 sequence at the start of s that encodes a
// character above U+007F, and that character; 0 when there is none.
size_t Utf8Sequence(std::string_view s, uint32_t* cp) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t len = 0;
  uint32_t min = 0;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    len = 2, *cp = b0 & 0x1f, min = 0x80;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    len = 3, *cp = b0 & 0x0f, min = 0x800;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    len = 4, *cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xc0) != 0x80) return 0;
    *cp = *cp << 6 | (b & 0x3f);
  }
  const bool surrogate = *cp >= 0xd800 && *cp <= 0xdfff;
  return *cp < min || *cp > 0x10ffff || surrogate ? 0 : len;
}

}  // namespace

std::string PrintableName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto ch = static_cast<unsigned char>(name[i]);
    uint32_t cp = 0;
    const size_t len = ch >= 0x80 ? Utf8Sequence(name.substr(i), &cp) : 0;
    if (len > 0) {
      // U+0080 to U+009F, the C1 controls, written in UTF-8.
      for (size_t k = 0; k < len; ++k) {
        if (cp <= 0x9f) {
          Escape(out, static_cast<unsigned char>(name[i + k]));
        } else {
          out += name[i + k];
        }
      }
      i += len;
      continue;
    }
    // A byte outside any UTF-8 sequence stays as it is (a Latin-1 name),
    // unless an 8-bit terminal would take it for a control.
    if (ch < 0x20 || ch == 0x7f || ch == '\\' || (ch >= 0x80 && ch <= 0x9f)) {
      Escape(out, ch);
    } else {
      out += static_cast<char>(ch);
    }
    ++i;
  }
  return out;
}

void Say(FILE* out, const std::string& program, const std::string& text) {
  std::fprintf(out, "%s: %s\n", PrintableName(program).c_str(), PrintableName(text).c_str());
}

}  // namespace dist
