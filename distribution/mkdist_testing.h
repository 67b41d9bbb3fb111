// Fixtures of corv-mkdist's tests: the programs laid out as an
// installation has them, a small source folder, and a run of corv-mkdist.
#pragma once

#include "distribution/dist_testing.h"

namespace disttest {

// The programs a distribution holds, beside a copy of corv-mkdist, as an
// installation would lay them out. The installer is not part of this
// branch's build, so a small script stands in for it: a test fixture, not a
// piece of the product, only there to be found and copied.
inline const char kStandIn[] = "#!/bin/sh\necho 'stand-in for the installer'\n";

inline void LayPrograms(const fs::path& bin, const fs::path& installerDir) {
  fs::create_directories(bin);
  for (const char* prog : {"corv-mkdist", "corv-sfx", "travox", "doscmd"}) {
    const std::string name = prog;
    fs::copy_file(name.starts_with("corv-") ? ToolPath(name) : (kBin + "/").append(name), bin / prog);
  }
  fs::create_directories(installerDir);
  WriteFile(installerDir / "install", kStandIn);
  fs::permissions(installerDir / "install", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

struct Programs {
  Sandbox box;
  fs::path mkdist;
  Programs() {
    LayPrograms(box.root / "bin", box.root / "bin");
    mkdist = box.root / "bin" / "corv-mkdist";
  }
};

inline const Programs& SharedPrograms() {
  static Programs programs;
  return programs;
}

// A small source of our own, with lower-case names too.
inline void MakeSource(const fs::path& src) {
  fs::create_directories(src / "MAIN");
  fs::create_directories(src / "DATA");
  fs::create_directories(src / "DISPLAY");
  fs::create_directories(src / "HELP");
  WriteFile(src / "MAIN" / "SETUP.EXE", "#!/bin/sh\necho setup\n");
  fs::permissions(src / "MAIN" / "SETUP.EXE", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  WriteFile(src / "MAIN" / "setup.ini", "[setup]\n");
  WriteFile(src / "DATA" / "A.DAT", Content(1, 5000));
  WriteFile(src / "DISPLAY" / "B.PAL", Content(2, 3000));
  WriteFile(src / "HELP" / "C.HLP", Content(3, 2000));
  WriteFile(src / "READ.ME", "read me\n");
  WriteFile(src / "FILE_ID.DIZ", "a small disk\n");
  SetMtime(src / "READ.ME", 1234567890, 250);
}

// What a folder's archive must give: its files with their bytes and times,
// executable where the source is.
inline Tree ExpectedFolder(const fs::path& folder) {
  Tree tree = Snapshot(folder);
  for (auto& [name, node] : tree) node.perm = (node.perm & 0111) ? 0755 : 0644;
  return tree;
}

inline RunResult Mkdist(const fs::path& mkdist, const fs::path& src, const fs::path& dest) {
  return RunProgram({mkdist.string(), src.string(), dest.string()}, dest.parent_path());
}

}  // namespace disttest
