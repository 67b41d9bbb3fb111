// Texts with a path that must fit a question or a notice box: the path is
// shortened in its middle with "...", keeping its drive at the start and
// its last names at the end. Only what is shown is shortened; directories
// made and the closing lines use the whole path.
#pragma once

#include <cstddef>
#include <string>

namespace installer {

// The longest texts the two dialogs show within the screen.
inline constexpr size_t kQuestionWidth = 71;
inline constexpr size_t kNoticeWidth = 73;

// The path in at most `width` characters: unchanged when it fits, else its
// start (drive, ":" and "\"), "..." and as many of its last names as fit,
// each whole; when not even the last name fits, the last characters.
std::string FitPath(const std::string& path, size_t width);

// before + path + after in at most `width` characters, only the path
// shortened.
std::string WithFittedPath(const std::string& before, const std::string& path, const std::string& after, size_t width);

}  // namespace installer
