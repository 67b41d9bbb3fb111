// The real travox moving files between two drives that are two directories
// of one host file system: each case is run twice on the same fresh set-up,
// by the travox that may move a file with one rename there, and by one that
// always copies and deletes (the layer's seam, as between two host file
// systems). Both must print the same, leave the same DOS view (names,
// attributes, sizes, dates, times) and the same host result (names, bits,
// owners, links, exact times, contents); and, counted under strace, the
// rename run moves each file it may by one rename, with no copy. Run as
// root, each case is also run across a real second file system (D: on a
// tmpfs, in a mount namespace of the test's own), with the same outcome.
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/travox_proc.h"

namespace {

namespace fs = std::filesystem;

const std::string kCopying = std::string(CORV_BUILD_DIR) + "/tests/travox_copying";
const std::string kDosView = std::string(CORV_BUILD_DIR) + "/tests/dosview";

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// One host file of a set-up, under drive c or d: a path below the drive's
// root, its content and bits; `linkOf` makes it a second name of a file
// made before it; `owner` gives it to that user (empty: the test's own);
// `capable` gives it a file capability, as setcap does.
struct HostFile {
  char drive;
  const char* path;
  std::string content;
  mode_t mode = 0644;
  const char* linkOf = nullptr;
  const char* owner = nullptr;
  bool capable = false;
};

struct Case {
  const char* what;
  std::vector<HostFile> files;
  std::string optionsOfC, optionsOfD;  // DOS_DRIVES options, such as ",ro"
  std::vector<std::string> words;      // travox's words
  std::string keys;                    // its standard input
  const char* user = nullptr;          // run as this user instead of the test's own
  int renames = 0;                     // files the rename run moves by one rename
  int copies = 0;                      // files it writes, by the copy
};

// The cases of one host file system: files that may move by rename, and
// each thing that makes the copy the only exact way.
std::vector<Case> Cases() {
  const std::vector<std::string> all = {"C:\\SRC\\*.*", "D:\\DST"};
  const std::vector<std::string> quiet = {"/L", "C:\\SRC\\*.*", "D:\\DST"};
  return {
      {"plain files, spellings kept, a long name, an empty file",
       {{'c', "SRC/A.TXT", "first"},
        {'c', "SRC/b.txt", "lower case"},
        {'c', "SRC/A long name.txt", "long", 0600},
        {'c', "SRC/EMPTY.DAT", "", 0640}},
       "",
       "",
       all,
       "",
       nullptr,
       4,
       0},
      {"back from D: to C:",
       {{'d', "DST/ONE.TXT", "one"}, {'d', "DST/TWO.TXT", "two"}, {'c', "SRC/.keep", "x"}},
       "",
       "",
       {"D:\\DST\\*.TXT", "C:\\SRC"},
       "",
       nullptr,
       2,
       0},
      {"a read-only source: copied, then Error # 75",
       {{'c', "SRC/A.TXT", "plain"}, {'c', "SRC/R.TXT", "read-only", 0444}, {'c', "SRC/Z.TXT", "after"}},
       "",
       "",
       all,
       "",
       nullptr,
       1,
       1},
      {"a source with a second link",
       {{'c', "KEEP.DAT", "linked"}, {'c', "SRC/L.TXT", "", 0644, "KEEP.DAT"}, {'c', "SRC/M.TXT", "plain"}},
       "",
       "",
       all,
       "",
       nullptr,
       1,
       1},
      {"a setuid, a setgid and a sticky source",
       {{'c', "SRC/U.EXE", "suid", 04755}, {'c', "SRC/G.EXE", "sgid", 02755}, {'c', "SRC/S.TXT", "sticky", 01644}},
       "",
       "",
       all,
       "",
       nullptr,
       0,
       3},
      {"free= on D:, room for all",
       {{'c', "SRC/A.TXT", std::string(1000, 'a')}, {'c', "SRC/B.TXT", "b"}},
       ",free=5000",
       ",free=2000",
       all,
       "",
       nullptr,
       2,
       0},
      {"free= on D: that holds one file: the second one is a full disk",
       {{'c', "SRC/A.TXT", std::string(100, 'a')}, {'c', "SRC/B.TXT", std::string(100, 'b')}},
       "",
       ",free=150",
       all,
       "",
       nullptr,
       1,
       0},
      {"a write-protected destination drive", {{'c', "SRC/A.TXT", "a"}}, "", ",ro", all, "", nullptr, 0, 0},
      {"a write-protected source drive",
       {{'c', "SRC/A.TXT", "a"}, {'c', "SRC/B.TXT", "b"}},
       ",ro",
       "",
       all,
       "",
       nullptr,
       0,
       1},
      {"a clash answered Y",
       {{'c', "SRC/A.TXT", "new a"}, {'c', "SRC/B.TXT", "new b"}, {'d', "DST/A.TXT", "old a", 0600}},
       "",
       "",
       all,
       "y",
       nullptr,
       2,
       0},
      {"a clash answered Enter, under /L",
       {{'c', "SRC/A.TXT", "new a"}, {'d', "DST/a.txt", "old a"}},
       "",
       "",
       quiet,
       "\n",
       nullptr,
       1,
       0},
      {"a clash answered N",
       {{'c', "SRC/A.TXT", "new a"}, {'c', "SRC/B.TXT", "new b"}, {'d', "DST/A.TXT", "old a"}},
       "",
       "",
       all,
       "n",
       nullptr,
       1,
       0},
      {"a clash answered D",
       {{'c', "SRC/A.TXT", "new a"}, {'c', "SRC/B.TXT", "new b"}, {'d', "DST/A.TXT", "old a"}},
       "",
       "",
       all,
       "d",
       nullptr,
       1,
       0},
      {"clashes answered A",
       {{'c', "SRC/A.TXT", "new a"},
        {'c', "SRC/B.TXT", "new b"},
        {'c', "SRC/C.TXT", "new c"},
        {'d', "DST/A.TXT", "old a"},
        {'d', "DST/C.TXT", "old c"}},
       "",
       "",
       all,
       "a",
       nullptr,
       3,
       0},
      {"a clash answered R, a new free name",
       {{'c', "SRC/A.TXT", "new a"}, {'d', "DST/A.TXT", "old a"}},
       "",
       "",
       all,
       "rNEW.TXT\n",
       nullptr,
       1,
       0},
      {"/O over files of two links and of one, on a free= drive",
       {{'c', "SRC/A.TXT", "new a, longer than the old"},
        {'c', "SRC/B.TXT", "new b"},
        {'d', "DST/A.TXT", "old a"},
        {'d', "KEPT.DAT", "", 0644, "DST/A.TXT"},
        {'d', "DST/B.TXT", "old b that was longer"}},
       "",
       ",free=40",
       {"/O", "C:\\SRC\\*.*", "D:\\DST"},
       "",
       nullptr,
       2,
       0},
      {"a clash with a read-only file answered Y",
       {{'c', "SRC/A.TXT", "new a"}, {'d', "DST/A.TXT", "old a", 0444}},
       "",
       "",
       all,
       "y",
       nullptr,
       0,
       0},
      {"a program with a file capability, and one without",
       {{'c', "SRC/CAP.EXE", "capable", 0755, nullptr, nullptr, true}, {'c', "SRC/RUN.EXE", "plain", 0755}},
       "",
       "",
       all,
       "",
       nullptr,
       1,
       1},
      {"an unreadable file of the user's own, moved by that user",
       {{'c', "SRC/MINE.TXT", "mine", 0644, nullptr, "nobody"},
        {'c', "SRC/NOREAD.TXT", "unread", 0200, nullptr, "nobody"}},
       "",
       "",
       all,
       "",
       "nobody",
       1,
       0},
      {"a user's own file and another owner's, moved by that user",
       {{'c', "SRC/MINE.TXT", "mine", 0644, nullptr, "nobody"}, {'c', "SRC/ROOTS.TXT", "root's", 0644}},
       "",
       "",
       all,
       "",
       "nobody",
       1,
       1},
  };
}

// Every entry under the root: path, kind, bits, owner, links, size, exact
// modification time (not of directories, which the run itself changes)
// and content.
std::string HostView(const fs::path& root) {
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    std::ostringstream line;
    line << fs::relative(e.path(), root).string() << " " << std::oct << (st.st_mode & 0177777) << std::dec << " "
         << st.st_uid << ":" << st.st_gid;
    if (S_ISREG(st.st_mode)) {
      if (lgetxattr(e.path().c_str(), "security.capability", nullptr, 0) >= 0) line << " capable";
      line << " links " << st.st_nlink << " size " << st.st_size << " time " << st.st_mtim.tv_sec << "."
           << st.st_mtim.tv_nsec << " [" << e2e::ReadFile(e.path()) << "]";
    }
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

uid_t UidOf(const char* user, gid_t* gid) {
  const struct passwd* pw = getpwnam(user);
  if (!pw) return static_cast<uid_t>(-1);
  *gid = pw->pw_gid;
  return pw->pw_uid;
}

// Makes the case's files, each with an exact time of its own.
void SetUp(const e2e::TwoDrives& drives, const Case& c) {
  fs::create_directories(drives.c / "SRC");
  fs::create_directories(drives.d / "DST");
  long n = 0;
  for (const HostFile& f : c.files) {
    const fs::path p = (f.drive == 'c' ? drives.c : drives.d) / f.path;
    if (f.linkOf) {
      fs::create_hard_link((f.drive == 'c' ? drives.c : drives.d) / f.linkOf, p);
      continue;
    }
    e2e::WriteFile(p, f.content);
    if (f.owner) {
      gid_t gid = 0;
      const uid_t uid = UidOf(f.owner, &gid);
      ASSERT_EQ(chown(p.c_str(), uid, gid), 0) << p;
    }
    ASSERT_EQ(chmod(p.c_str(), f.mode), 0) << p;
    if (f.capable) {
      // Revision 2, effective, permitted: binding to a low port.
      const uint32_t caps[5] = {0x02000001, 1u << 10, 0, 0, 0};
      ASSERT_EQ(setxattr(p.c_str(), "security.capability", caps, sizeof caps, 0), 0) << p;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1709634030 + 86400 * ++n, 123456789 * n % 1000000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  }
  if (c.user) {
    // The other user may work in the drives' directories.
    fs::permissions(drives.root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const fs::path& dir : {drives.c, drives.d, drives.c / "SRC", drives.d / "DST"}) {
      fs::permissions(dir, fs::perms::all);
    }
  }
}

struct Outcome {
  std::string output, dosView, hostView, trace;
};

// Runs `program` with the case's drives, words and keys (under strace when
// `traced`), then the DOS view of both directories as a new program sees it.
Outcome RunOnce(const std::string& program, const Case& c, bool traced, bool dOnTmpfs = false) {
  e2e::TwoDrives drives;
  if (dOnTmpfs && mount("tmpfs", drives.d.c_str(), "tmpfs", 0, "size=16m,mode=0755") != 0) {
    ADD_FAILURE() << "cannot mount a tmpfs on " << drives.d;
    return {};
  }
  SetUp(drives, c);
  Outcome run;
  const std::string spec = "C=" + drives.c.string() + c.optionsOfC + ";D=" + drives.d.string() + c.optionsOfD;
  const fs::path keys = drives.root / "keys", output = drives.root / "output", trace = drives.root / "trace";
  e2e::WriteFile(keys, c.keys);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(drives.c.c_str()) != 0) _exit(127);
    setenv("DOS_DRIVES", spec.c_str(), 1);
    unsetenv("DOS_HOST");
    unsetenv("windir");
    if (traced) {
      // A build with the sanitizers cannot look for leaks under ptrace.
      const char* asan = std::getenv("ASAN_OPTIONS");
      setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    }
    const int in = open(keys.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<std::string> args;
    if (traced) {
      args = {"strace", "-f", "-y", "-qq", "-o", trace.string()};
      if (c.user) args.insert(args.end(), {"-u", c.user});
    }
    args.push_back(program);
    args.insert(args.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program << " ended with status " << status;
  run.output = e2e::ReadFile(output);
  run.trace = traced ? e2e::ReadFile(trace) : "";
  fs::remove(keys);
  fs::remove(output);
  fs::remove(trace);
  const fs::path view = drives.root / "view";
  const std::string command = "cd '" + drives.c.string() + "' && DOS_DRIVES='" + spec + "' '" + kDosView +
                              "' 'C:\\*.*' 'C:\\SRC\\*.*' 'D:\\*.*' 'D:\\DST\\*.*' >'" + view.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  run.dosView = e2e::ReadFile(view);
  fs::remove(view);
  run.hostView = HostView(drives.root);
  if (dOnTmpfs) umount(drives.d.c_str());
  return run;
}

// The host calls of a traced run that move a file between the drives'
// directories in one step (a rename of either kind from one to the other),
// and those that write a file: a file opened for writing in a drive, and
// a copy inside the host.
struct Calls {
  int renamesAcross = 0;
  int writes = 0;
  int copies = 0;
};

// The arguments of a traced call, as strace -y prints them: a descriptor
// with the path it names in <>, a path in quotes.
std::vector<std::string> Arguments(const std::string& line, size_t call) {
  std::vector<std::string> args;
  size_t pos = line.find('(', call);
  if (pos == std::string::npos) return args;
  std::string arg;
  char inside = 0;  // '"' or '<' while in a quoted path or a descriptor's path
  for (++pos; pos < line.size(); ++pos) {
    const char ch = line[pos];
    if (inside == 0 && (ch == ',' || ch == ')')) {
      args.push_back(arg);
      arg.clear();
      if (ch == ')') break;
      if (pos + 1 < line.size() && line[pos + 1] == ' ') ++pos;
      continue;
    }
    if (inside == 0 && (ch == '"' || ch == '<')) {
      inside = ch == '"' ? '"' : '>';
    } else if (inside != 0 && ch == inside) {
      inside = 0;
    }
    arg += ch;
  }
  return args;
}

// The host path of an entry of a traced *at call: its path when absolute,
// else the directory its descriptor names joined with it.
std::string EntryOf(const std::string& dirArg, const std::string& pathArg) {
  std::string path = pathArg.size() >= 2 ? pathArg.substr(1, pathArg.size() - 2) : pathArg;
  if (!path.empty() && path[0] == '/') return path;
  const size_t open = dirArg.find('<');
  if (open == std::string::npos) return path;
  return dirArg.substr(open + 1, dirArg.size() - open - 2) + "/" + path;
}

bool InDrive(const std::string& path, char drive) {
  const std::string dir = std::string("/") + drive;
  return path.find(dir + "/") != std::string::npos || path.ends_with(dir);
}

// True for a rename, of any kind, from one drive's directory to the
// other's.
bool RenameAcross(const std::string& line, size_t call) {
  const std::vector<std::string> args = Arguments(line, call);
  std::string from, to;
  if (line.compare(call, 7, "rename(") == 0 && args.size() >= 2) {
    from = EntryOf("", args[0]);
    to = EntryOf("", args[1]);
  } else if (args.size() >= 4) {
    from = EntryOf(args[0], args[1]);
    to = EntryOf(args[2], args[3]);
  }
  return (InDrive(from, 'c') && InDrive(to, 'd')) || (InDrive(from, 'd') && InDrive(to, 'c'));
}

Calls Count(const std::string& trace) {
  Calls calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    // The process id, then blanks that strace may pad it with.
    const size_t call = line.find_first_not_of(' ', line.find(' '));
    if (call == std::string::npos) continue;
    const bool ok = line.size() > 4 && line.compare(line.size() - 4, 4, " = 0") == 0;
    if (line.compare(call, 6, "rename") == 0 && ok && RenameAcross(line, call)) ++calls.renamesAcross;
    if (line.compare(call, 15, "copy_file_range") == 0) ++calls.copies;
    const bool creat = line.compare(call, 6, "creat(") == 0;
    const bool opens = creat || line.compare(call, 7, "openat(") == 0;
    const bool writing =
        creat || line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos;
    if (opens && writing && line.find(" = -1 ") == std::string::npos) {
      const std::vector<std::string> args = Arguments(line, call);
      std::string path;
      if (creat && !args.empty()) path = EntryOf("", args[0]);
      if (!creat && args.size() >= 2) path = EntryOf(args[0], args[1]);
      if (InDrive(path, 'c') || InDrive(path, 'd')) ++calls.writes;
    }
  }
  return calls;
}

TEST(SameFileSystem, EveryCaseShowsAndLeavesWhatTheCopyDoes) {
  if (access(e2e::kTravox.c_str(), X_OK) != 0 || access(kCopying.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "travox and tests/travox_copying are not built";
  }
  const bool traced = HaveStrace();
  // Mounts made here stay in a namespace of this process alone.
  const bool apart =
      geteuid() == 0 && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!apart) std::printf("no mount namespace (needs root): no run across a second file system\n");
  if (!traced) std::printf("strace is missing (install strace): the host calls are not counted\n");
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    if (c.user && geteuid() != 0) {
      std::printf("skipped without root: %s\n", c.what);
      continue;
    }
    gid_t gid = 0;
    if (c.user && UidOf(c.user, &gid) == static_cast<uid_t>(-1)) {
      std::printf("skipped, no user %s: %s\n", c.user, c.what);
      continue;
    }
    // Running as another user needs strace's -u.
    const bool traceThis = traced || c.user != nullptr;
    if (c.user && !traced) continue;
    const Outcome renaming = RunOnce(e2e::kTravox, c, traceThis);
    const Outcome copying = RunOnce(kCopying, c, traceThis);
    EXPECT_EQ(renaming.output, copying.output);
    EXPECT_EQ(renaming.dosView, copying.dosView);
    EXPECT_EQ(renaming.hostView, copying.hostView);
    if (apart) {
      const Outcome across = RunOnce(e2e::kTravox, c, traceThis, true);
      EXPECT_EQ(renaming.output, across.output) << "D: on a tmpfs";
      EXPECT_EQ(renaming.dosView, across.dosView) << "D: on a tmpfs";
      EXPECT_EQ(renaming.hostView, across.hostView) << "D: on a tmpfs";
    }
    if (!traceThis) continue;
    const Calls byRename = Count(renaming.trace), byCopy = Count(copying.trace);
    EXPECT_EQ(byRename.renamesAcross, c.renames) << renaming.output;
    EXPECT_EQ(byRename.writes, c.copies);
    if (c.copies == 0) {
      EXPECT_EQ(byRename.copies, 0);
    }
    // The copying travox never moves a file between the drives by rename:
    // what the two runs share is the copy's result, not the same calls.
    EXPECT_EQ(byCopy.renamesAcross, 0);
    std::printf("%-64s renames %d, files written %d (copying travox: %d written)\n", c.what, byRename.renamesAcross,
                byRename.writes, byCopy.writes);
  }
}

}  // namespace
