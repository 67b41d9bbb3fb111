// The host side of open handles, for the services that need more than a
// handle: the copy routine and the command interpreter.
#pragma once

#include <string>
#include <string_view>

#include "dosapi/dos.h"

namespace dos::detail {

// Create, but when the new entry keeps a DOS name it had elsewhere, keep
// that entry's host spelling `keepHost` where the directory allows it.
Result CreateKeeping(std::string_view path, uint16_t attributes, const std::string& keepHost, Handle& handle);

// The host descriptor and host path of an open handle (-1 / "" if none).
int HostFd(Handle handle);
std::string HostPathOf(Handle handle);

// The host name under which an entry that keeps the DOS name `dos` goes
// into `dirHost`: its own spelling `host` when that spelling is free there
// and gets that DOS name, else the DOS name itself.
std::string KeptSpelling(const std::string& dirHost, const std::string& dos, const std::string& host);

}  // namespace dos::detail
