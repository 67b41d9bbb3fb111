/*
 * Settles a name clash at the destination by asking the user.
 */
#pragma once

#include <cstdint>
#include <string>

namespace mover {

void AskOverwrite(const std::string& destinationDir, std::string& fileName, const std::string& sourcePath,
                  int16_t& fileAction);

}  // namespace mover
