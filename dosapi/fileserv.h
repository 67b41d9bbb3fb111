// The mover's own file-service routines: a block copy that keeps date and
// time, existence tests, one directory scan in a private search record,
// the getters on that record, and the current drive and directory.
//
// Paths handed to CopyFile, FileExists, FindFirstFile and DirExists carry
// one NUL appended by the caller. Truth values are -1 (true) and 0 (false).
#pragma once

#include <cstdint>
#include <string>

namespace files {

// 0 copied; -1 the destination cannot be created or a block cannot be read
// or written whole; a positive DOS error code when the source cannot be
// opened; kNameTaken when the destination's name was free and a file came
// to it (in any case spelling) before the copy could create it: that file
// is left as it was, and nothing is created.
inline constexpr int16_t kNameTaken = -2;
int16_t CopyFile(const std::string& source, const std::string& destination);
// As CopyFile, for a destination name the caller saw free: the destination
// is always a new file, never one that has the name (kNameTaken).
int16_t CopyFileToNewName(const std::string& source, const std::string& destination);
int16_t FileExists(const std::string& path);
int16_t DirExists(const std::string& path);

// 0 found; -1 empty mask; else the DOS error code.
int16_t FindFirstFile(const std::string& mask, int16_t attributeMask);
int16_t FindNextFile();

int16_t FoundAttr();
// Copies the found name to the start of `buffer` (at least 12 characters,
// else -1 and nothing copied) and returns the number of characters copied.
int16_t FoundName(std::string& buffer);
void FoundSize(int16_t& low, int16_t& high);
void FoundTime(int16_t& hour, int16_t& minute, int16_t& second);
void FoundDate(int16_t& month, int16_t& day, int16_t& year);

// Replaces the first character of `text` by the current drive's letter.
void CurrentDrive(std::string& text);
// The current directory of the current drive into `buffer` (whole, of any
// length); returns its length.
int16_t CurrentDir(std::string& buffer);
// Makes the drive named by the first character current.
void SelectDrive(const std::string& text);

}  // namespace files
