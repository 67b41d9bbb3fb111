// Temporary drives for tests: fresh host directories mapped as DOS drives,
// removed again at the end of the test.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace dostest {

class TempDrives {
 public:
  // Letters with options, separated by ";": "C;D,ro;E,free=4096". Besides
  // the DOS_DRIVES options, "missing" maps the letter to a directory that
  // does not exist. Maps them with dos::InitDrives and makes the root of
  // the first letter the current directory (the host's too).
  explicit TempDrives(const std::string& spec = "C;D");
  ~TempDrives();
  TempDrives(const TempDrives&) = delete;
  TempDrives& operator=(const TempDrives&) = delete;

  std::string Host(char letter) const;                              // host directory of the drive
  std::string HostPath(char letter, const std::string& rel) const;  // rel with "/" separators
  void Reinit(const std::string& hostCwd);  // InitDrives again, same mapping, from this host cwd
  std::string Spec() const;                 // the DOS_DRIVES text used
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
  std::string spec_;
  std::string oldCwd_;
};

// The helpers that change the host stand for another program, and tell the
// layer so (dos::testing::NoteOutsideChange).
void WriteHostFile(const std::string& hostPath, const std::string& content);
std::string ReadHostFile(const std::string& hostPath);
bool HostExists(const std::string& hostPath);
void MakeHostDir(const std::string& hostPath);
std::vector<std::string> ListHostDir(const std::string& hostPath);  // sorted host names
void SetHostMtime(const std::string& hostPath, time_t t);
// Removes a host tree, write permissions restored on the way.
void RemoveHostTree(const std::string& hostPath);

// What the layer itself answers: whether a DOS path opens for reading, and
// the names a DOS scan of the mask shows with the attribute mask given
// (0: plain files only), in the scan's order.
bool DosOpens(const std::string& path);
std::vector<std::string> ScanNames(const std::string& mask, uint8_t attributes = 0);

}  // namespace dostest
