/*
 * Checks host names against the DOS 8.3 form and folds them to upper case. IsValid83 splits a name
 * at its first dot and gives each part to ValidPart with its greatest length.
 */
#include "distribution/names83.h"

namespace dist {
namespace {

bool Valid83Char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool ValidPart(std::string_view part, size_t most) {
  if (part.empty() || part.size() > most) return false;
  for (char c : part) {
    if (!Valid83Char(c)) return false;
  }
  return true;
}

}  // namespace

bool IsValid83(std::string_view name) {
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return ValidPart(name, 8);
  // A second dot falls into the extension, where it is no valid character: A.B.C is split into A
  // and B.C. A name ending in a dot fails on its empty extension.
  return ValidPart(name.substr(0, dot), 8) && ValidPart(name.substr(dot + 1), 3);
}

std::string DosName(std::string_view name) {
  std::string s(name);
  // Only ASCII letters change, whatever the locale.
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace dist
