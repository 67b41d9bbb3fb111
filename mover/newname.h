/*
 * Reads a new file name; renameResult changes only on skip or quit.
 */
#pragma once

#include <cstdint>
#include <string>

namespace mover {

void EnterNewName(std::string& name, int16_t maxLength, int16_t startColumn, int16_t& renameResult);

}  // namespace mover
