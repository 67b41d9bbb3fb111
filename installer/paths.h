// Path and directory routines that the installer's steps share. None of
// them reports an error; each says what it gives when a call fails.
#pragma once

#include <cstdint>
#include <string>

#include "dosapi/dos.h"

namespace installer {

// True when at least one directory entry of any kind (read-only, hidden,
// system, volume label, directory) matches the name; wildcards, a drive and
// a path are allowed. False when the search fails for any reason.
bool Exists(const std::string& name);

// The text with a-z turned to A-Z; every other character, the accented
// letters of code page 437 too, unchanged.
std::string ToUpper(const std::string& text);

// The path as DOS resolves it: drive letter (the current drive when none is
// given) in upper case, ":", and the path from the root of that drive with
// "." and ".." folded and letters in upper case; a trailing "\" stays. A
// ".." above the root is kept, so that using the result fails as the path
// itself would.
std::string FullPath(const std::string& path);

// The drive number of the path's full form: 1 for A, 2 for B, 3 for C.
uint8_t DriveOf(const std::string& path);

// The free space of a drive (0 = the current drive, 1 = A) in whole
// kilobytes; 0 for a drive that is not valid.
int32_t FreeKilobytes(int drive);

// The current directory of a drive (0 = the current drive, 1 = A) as drive,
// ":", "\" and path: C:\SETUP, C:\ for a root. A drive whose directory
// cannot be read gives its root.
std::string CurrentDirectory(int drive);

// Makes a directory current and its drive the current drive, as a change
// of directory with a drive letter does here; a bare drive such as A:
// stands for its root A:\. On a failure nothing changes.
dos::Result EnterDirectory(const std::string& path);

// Deletes every file of the directory (read-only, hidden and system ones
// too); subdirectories and their contents stay. A file that cannot be
// changed or deleted is skipped. The current drive and the current
// directories of both drives are as before. A directory that cannot be
// made current changes nothing. A root is no valid argument.
void EmptyDirectory(const std::string& path);

}  // namespace installer
