// Helpers of the installer's tests: a distribution directory with archive
// programs of the tests' own (shell scripts that write files into their
// current directory), the real mover and command interpreter of the
// build, and a look at the host tree afterwards.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "dosapi/testing/temp_drives.h"

namespace installer::testing {

inline const std::string kTravox = std::string(CORV_BUILD_DIR) + "/bin/travox";
inline const std::string kDoscmd = std::string(CORV_BUILD_DIR) + "/bin/doscmd";

// Dates of the fixture files; even seconds, as DOS dates keep them.
inline constexpr time_t kArchiveTime = 1600000000;
inline constexpr time_t kTextTime = 1500000000;

struct FixtureFile {
  std::string name;
  std::string content;
};

inline const std::vector<FixtureFile> kMainFiles = {{"CORV.EXE", "main program"}, {"SETUP.EXE", "setup"}};
inline const std::vector<FixtureFile> kDataFiles = {{"WORDS.DAT", "words"}};
inline const std::vector<FixtureFile> kDisplayFiles = {{"VGA.DRV", "vga driver"}};
inline const std::vector<FixtureFile> kHelpFiles = {{"CORV.HLP", "help text"}};
inline const std::string kReadMe = "Read me first.\r\n";
inline const std::string kFileId = "Corvaline 0.99\r\n";

// An archive program: writes its files, dated kArchiveTime, into the
// current directory, then runs `last` (a failing one: "exit 3").
inline void WriteArchive(const std::string& hostPath, const std::vector<FixtureFile>& files,
                         const std::string& last = "") {
  std::string script = "#!/bin/sh\n";
  for (const FixtureFile& f : files) {
    script += "printf '%s' '" + f.content + "' > '" + f.name + "'\n";
    script += "touch -d @" + std::to_string(kArchiveTime) + " '" + f.name + "'\n";
  }
  dostest::WriteHostFile(hostPath, script + last);
}

// The four archives, TRAVOX (the real mover), READ.ME and FILE_ID.DIZ
// (dated kTextTime) in a host directory that exists.
inline void WriteDistribution(const std::string& dir) {
  WriteArchive(dir + "/MAIN.DAT", kMainFiles);
  WriteArchive(dir + "/DATA.DAT", kDataFiles);
  WriteArchive(dir + "/DISPLAY.DAT", kDisplayFiles);
  WriteArchive(dir + "/HELP.DAT", kHelpFiles);
  dostest::WriteHostFile(dir + "/TRAVOX", dostest::ReadHostFile(kTravox));
  chmod((dir + "/TRAVOX").c_str(), 0755);
  dostest::WriteHostFile(dir + "/READ.ME", kReadMe);
  dostest::WriteHostFile(dir + "/FILE_ID.DIZ", kFileId);
  dostest::SetHostMtime(dir + "/READ.ME", kTextTime);
  dostest::SetHostMtime(dir + "/FILE_ID.DIZ", kTextTime + 2);
}

// Every entry below a host directory, directories with a trailing "/",
// sorted.
inline std::vector<std::string> Tree(const std::string& dir, const std::string& prefix = "") {
  std::vector<std::string> out;
  for (const std::string& name : dostest::ListHostDir(dir)) {
    struct stat st;
    const std::string path = (dir + "/").append(name);
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      out.push_back(prefix + name + "/");
      for (const std::string& inner : Tree(path, prefix + name + "/")) out.push_back(inner);
    } else {
      out.push_back(prefix + name);
    }
  }
  return out;
}

inline time_t HostMtime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// One of the process's standard handles pointed at a host file for a
// while (the children read and write the real ones).
struct HandleOnFile {
  int fd = 0;
  int saved = -1;
  HandleOnFile(int which, const std::string& path, int flags) : fd(which), saved(dup(which)) {
    const int opened = open(path.c_str(), flags, 0644);
    dup2(opened, which);
    close(opened);
  }
  ~HandleOnFile() {
    dup2(saved, fd);
    close(saved);
  }
  HandleOnFile(const HandleOnFile&) = delete;
  HandleOnFile& operator=(const HandleOnFile&) = delete;
};

}  // namespace installer::testing
