// Option D: the listing of the matching files, sorted in five columns with
// their count and total size, and the question whether to move them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mover {

// The listing's state, module-level like the rest of the run state.
// fileCount is the first pass's count until the second pass replaces it by
// the number of names stored; totalSize stays the first pass's sum.
extern int fileCount;                       // 0
extern double totalSize;                    // 0
extern std::vector<std::string> fileNames;  // entry i at [i - 1]
extern int rowsShown;                       // 0
extern int pageRows;                        // 25

// Resolves both texts in place, lists the files the source matches and
// returns only when the user confirms; otherwise ends the run.
void ListAndConfirm(std::string& source, std::string& destination);

// The two directory passes: the count with the sum of the sizes, then the
// names, no more of them than were counted. Either ends the run through
// ReportNoMatch when nothing matches.
void CountMatchingFiles(const std::string& source);
void ReadMatchingNames(const std::string& source);

// Prints the name at the column of the current line, its extension at
// column + 8, and leaves the cursor at column 1 of the next line.
void ShowNameAt(const std::string& name, int column);

// A directory entry's size from the two words of the search record, both
// taken as unsigned: a file of 2 GB or more must not count as negative.
double EntrySize(int16_t low, int16_t high);

}  // namespace mover
