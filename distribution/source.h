// The source folder of a distribution: MAIN/, DATA/, DISPLAY/ and HELP/
// (one archive each) and the texts READ.ME and FILE_ID.DIZ, checked for
// what could not install.
#pragma once

#include <string>
#include <vector>

namespace dist {

struct SourceFile {
  std::string path;  // host path to read it from
  std::string name;  // the name it is stored under, as in the folder
};

struct ArchiveSource {
  std::string archive;            // "MAIN", "DATA", "DISPLAY", "HELP"
  std::vector<SourceFile> files;  // in byte order of their names
};

struct DistSource {
  std::vector<ArchiveSource> archives;  // in the installer's order
  std::vector<SourceFile> texts;        // READ.ME, FILE_ID.DIZ
};

// Reads and checks the source folder. Every refusal is one line in
// *refusals, naming the file; false when there is any.
bool ReadSource(const std::string& dir, DistSource& src, std::vector<std::string>* refusals);

}  // namespace dist
