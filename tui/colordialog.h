#pragma once

#include <string>

namespace tui {

std::string ColorSequenceDialog();

}  // namespace tui
