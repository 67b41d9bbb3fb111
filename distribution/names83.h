// DOS 8.3 names as the drive layer reads host names: a base of 1-8 and an
// optional extension of 1-3 characters after one dot, each an ASCII letter
// (either case), a digit or one of ! # $ % & ' ( ) - @ ^ _ ` { } ~.
#pragma once

#include <string>
#include <string_view>

namespace dist {

bool IsValid83(std::string_view name);

// The DOS name of a valid 8.3 host name: the same in upper case.
std::string DosName(std::string_view name);

}  // namespace dist
