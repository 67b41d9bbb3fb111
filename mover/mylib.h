// Word splitting of the command tail: words are separated by runs of
// blanks (character 32 only).
#pragma once

#include <string>
#include <vector>

namespace mylib {

void CountWords(const std::string& text, int& count);
// Fills words[0..count-1] (entries 1..count); the caller sized the table.
void SplitWords(std::vector<std::string>& words, const std::string& text, int count);

}  // namespace mylib
