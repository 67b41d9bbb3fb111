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

// What CopyFile gives besides 0 (copied) and a positive DOS error code
// (the source cannot be opened; nothing was made):
//  -1 the destination cannot be made: a read-only file, a directory or a
//     hidden file holds the name, a directory of the path is missing, or
//     the host refused; nothing was made, what lies there is as it was.
//  -2 a file holds the name that the caller has not settled to write over
//     (another program made it, or put another file there, while the copy
//     was made): nothing was written over, and the clash is the caller's
//     to settle.
//  -3 a block could not be read or written whole (a full disk), or the
//     file cannot fit: the copy is gone and a file of the name stays, but
//     for a drive that could hold the new file only in the old one's place,
//     where the old one went first.
inline constexpr int16_t kCopyRefused = -1;
inline constexpr int16_t kCopyClash = -2;
inline constexpr int16_t kCopyIncomplete = -3;

// Copies a file with its date and time, and its host permission bits for
// user, group and others (without setuid, setgid and sticky, plus write
// for its owner) and owner and group where the process may set them. The
// copy never shows a part under its name: it is written unnamed or under
// a hidden temporary name and takes the name once whole, a new file never
// over one, so that a kill at any moment leaves the old file, the new one
// whole, or nothing. With `over` the caller has settled that a file there
// is written over (and a file other than the one there at the start is a
// clash); without it any file there is a clash.
int16_t CopyFile(const std::string& source, const std::string& destination, bool over = false);
// CopyFile for a move, which the caller ends by deleting the source: where
// both drives are directories of one host file system and one rename
// leaves exactly what the copy and that delete would (on the host and in
// all that DOS shows), the file is renamed instead and `renamed` tells
// that the source is gone. The rename never goes over a file that the
// caller has not settled to write over (a file that came meanwhile is
// -2); everywhere else the copy is made. Results as CopyFile's.
int16_t CopyOrRename(const std::string& source, const std::string& destination, bool over, bool& renamed);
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
