#include "mover/mylib.h"

#include <string_view>

namespace mylib {

namespace {

// Only character 32 separates words; a tab belongs to the word it is in.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Calls take(word) for each word in order; a run of blanks separates like
// one blank.
template <typename Take>
void WalkWords(std::string_view text, Take take) {
  std::string_view rest = TrimBlanks(text);
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) {
      take(rest);
      return;
    }
    take(rest.substr(0, blank));
    rest = rest.substr(blank + 1);
    const size_t next = rest.find_first_not_of(' ');
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
  }
}

}  // namespace

void CountWords(const std::string& text, int& count) {
  count = 0;
  WalkWords(text, [&count](std::string_view) { ++count; });
}

void SplitWords(std::vector<std::string>& words, const std::string& text, int count) {
  int slot = 0;
  WalkWords(text, [&](std::string_view word) {
    // The caller sized the table from CountWords; never write past it.
    if (slot < count && static_cast<size_t>(slot) < words.size()) {
      words[static_cast<size_t>(slot)] = std::string(word);
    }
    ++slot;
  });
}

}  // namespace mylib
