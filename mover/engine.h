/*
 * Moves the files matching a mask into one directory.
 */
#pragma once

#include <string>

namespace mover {

// `destination` comes without a closing "\", since one is appended.
void MoveMatchingFiles(const std::string& source, const std::string& destination);

}  // namespace mover
