// What a host user asks a program before running it. The installer takes
// no arguments, but `install --help` and `install --version` are answered,
// in lines, before the screen or any file is touched.
#pragma once

#include <string>
#include <vector>

namespace installer {

enum class Option { kNone, kHelp, kVersion };

// The first --help or --version among the arguments (argv[1] on); every
// other argument is ignored.
Option FindOption(const std::vector<std::string>& args);

// Writes the usage or the version as lines on the started console; the
// program then ends with code 0.
void AnswerOption(Option option);

}  // namespace installer
