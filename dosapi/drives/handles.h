// The host side of open handles, for the services that need more than a
// handle: the copy routine and the command interpreter.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "dosapi/dos.h"

namespace dos::detail {

// Create, but when the new entry keeps a DOS name it had elsewhere, keep
// that entry's host spelling `keepHost` where the directory allows it.
// `onlyNew`: as CreateNew, for a name the caller saw free (kFileExists
// when a file has it).
Result CreateKeeping(std::string_view path, uint16_t attributes, const std::string& keepHost, Handle& handle,
                     bool onlyNew = false);

// Copies up to `count` bytes from the position of `from` to that of `to`
// inside the host (no block passes through the program), moving both
// positions. `moved`: the bytes copied, fewer than `count` when the source
// ended; `full`: the destination took fewer bytes than the source had (a
// full disk, or a free= drive's limit). The I/O seam and free= count as for
// Read and Write. kInvalidFunction when the host refuses such a copy
// between these two files (or fails in a way that only a read and a write
// can tell): the caller goes on through a buffer from where it stopped.
Result CopyInHost(Handle from, Handle to, uint32_t count, uint32_t& moved, bool& full);

// Sets the date and time of an open file. When they are what the source's
// host time `exact` packs to (a copy carries them unchanged), the file
// gets that exact time, to the nanosecond; otherwise as SetFileDateTime.
Result SetFileDateTimeOf(Handle handle, uint16_t time, uint16_t date, const struct timespec& exact);

// Enters a descriptor that StageFile opened as a handle for reading and
// writing, whose Close discards the file unless it was put in place; -1
// when every handle is taken.
Handle EnterStaged(int fd, int drive, const std::string& hostPath);

// The host descriptor and host path of an open handle (-1 / "" if none).
int HostFd(Handle handle);
std::string HostPathOf(Handle handle);

// The host name under which an entry that keeps the DOS name `dos` goes
// into `dirHost`: its own spelling `host` when that spelling is free there
// and gets that DOS name, else the DOS name itself.
std::string KeptSpelling(const std::string& dirHost, const std::string& dos, const std::string& host);

}  // namespace dos::detail
