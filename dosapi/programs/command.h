// The command interpreter "doscmd": "/c COMMAND", COMMAND being a program
// and its arguments, optionally ended by "> NUL" or "> FILE". It starts the
// program itself; no host shell ever reads the command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct Command {
  std::string program;
  std::vector<std::string> args;
  std::string output;  // the redirection target, empty for none
};

// Takes the command tail apart; false (with *err) when it is no "/c"
// command.
bool ParseCommand(std::string_view tail, Command& cmd, std::string* err);

// The host file that runs a program name: NAME.COM, NAME.EXE, then NAME
// itself (in any case) when the name has no extension. Empty when none.
std::string FindProgram(const std::string& name);

// Runs one command tail as the interpreter does; the exit code.
int RunCommandTail(std::string_view tail);

}  // namespace dos
