#pragma once

#include <string>

namespace mover {

void ListAndConfirm(std::string& source, std::string& destination);
void ShowNameAt(const std::string& name, int column);

}  // namespace mover
